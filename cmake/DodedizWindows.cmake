# The application manifest of a Windows program: its identity, the Windows
# versions it was made for, no elevation, long paths; with GUI, version 6 of
# the common controls (the desktop's visual style) and per-monitor DPI
# awareness, as Qt sets it.
#
# dodediz_windows_manifest(TARGET NAME DESCRIPTION [GUI])
if(WIN32)
    enable_language(RC)
endif()

function(dodediz_windows_manifest target name description)
    cmake_parse_arguments(M "GUI" "" "" ${ARGN})
    if(NOT WIN32)
        return()
    endif()
    set(DODEDIZ_MANIFEST_FILE "$<TARGET_FILE_NAME:${target}>")
    set(DODEDIZ_MANIFEST_NAME "${name}")
    set(DODEDIZ_MANIFEST_DESCRIPTION "${description}")
    # Four numbers, as Windows reads an assembly's version.
    set(version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
    foreach(part PATCH TWEAK)
        if("${PROJECT_VERSION_${part}}" STREQUAL "")
            string(APPEND version ".0")
        else()
            string(APPEND version ".${PROJECT_VERSION_${part}}")
        endif()
    endforeach()
    set(DODEDIZ_MANIFEST_VERSION "${version}")
    set(DODEDIZ_MANIFEST_DEPENDENCY "")
    set(DODEDIZ_MANIFEST_SETTINGS "")
    if(M_GUI)
        set(DODEDIZ_MANIFEST_DEPENDENCY [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
]=])
        set(DODEDIZ_MANIFEST_SETTINGS [=[      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>
]=])
    endif()
    set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in" "${manifest}.in" @ONLY)
    file(GENERATE OUTPUT "${manifest}" INPUT "${manifest}.in")
    # Resource 1 of type 24 (RT_MANIFEST): the manifest Windows reads when it
    # starts the program.
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc" "1 24 \"${manifest}\"\n")
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc")
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc" PROPERTIES OBJECT_DEPENDS "${manifest}")
endfunction()
