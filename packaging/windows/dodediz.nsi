; The Windows installer: the window, the encryption tool and the job command
; line with the Qt, OpenSSL and compiler runtime libraries they load, a Start
; menu entry, .vjb files opening the window, and an uninstaller. makensis is
; given STAGE (the folder of the files to install), VERSION and OUTFILE.
; Installs silently with /S.
; A 64-bit installer, as the programs are.
Target amd64-unicode
!include "LogicLib.nsh"
!include "x64.nsh"

Name "Dodediz ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Dodediz"
InstallDirRegKey HKLM "Software\Dodediz" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dodediz"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Dodediz"
    SetRegView 64
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "Software\Dodediz" "InstallDir" "$INSTDIR"

    ; The Start menu entry, for every user. The window then works in the
    ; user's profile folder, which every seller can write, not here.
    SetShellVarContext all
    CreateShortCut "$SMPROGRAMS\Dodediz.lnk" "$INSTDIR\dodediz-gui.exe" "--start-in-home"

    ; Job files open in the window, in their own folder (the window works
    ; where the job is).
    WriteRegStr HKLM "Software\Classes\.vjb" "" "Dodediz.Job"
    WriteRegStr HKLM "Software\Classes\Dodediz.Job" "" "Dodediz job"
    WriteRegStr HKLM "Software\Classes\Dodediz.Job\DefaultIcon" "" "$INSTDIR\dodediz-gui.exe,0"
    WriteRegStr HKLM "Software\Classes\Dodediz.Job\shell\open\command" "" '"$INSTDIR\dodediz-gui.exe" "%1"'

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Dodediz"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Dodediz"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    Delete "$SMPROGRAMS\Dodediz.lnk"
    DeleteRegKey HKLM "Software\Classes\Dodediz.Job"
    ReadRegStr $0 HKLM "Software\Classes\.vjb" ""
    ${If} $0 == "Dodediz.Job"
        DeleteRegKey HKLM "Software\Classes\.vjb"
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\Dodediz"
    ; Only what the installer put there: a seller's files are never in it.
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    Delete "$INSTDIR\*.exe"
    Delete "$INSTDIR\*.dll"
    RMDir "$INSTDIR"
SectionEnd
