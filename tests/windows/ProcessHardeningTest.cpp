// What every Windows program does first (HardenProcess): a library is
// looked for in the program's own folder and the system's, never in the
// current one, where a seller may have downloaded a job with a DLL beside
// it. A suite of its own: the hardening lasts for the whole process.
#include "TestSupport.h"

#include "platform/ProcessHardening.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

using dodediz::test::CurrentDir;
using dodediz::test::TempDir;

TEST(Hardening, ADllInTheCurrentFolderIsNotLoadedByItsBareName)
{
    // A small system DLL under a name no system DLL has, in the current
    // folder, as a job's folder might hold it.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<UINT>(MAX_PATH));
    TempDir job;
    const std::wstring planted = job.Path().wstring() + L"\\dodediz-planted.dll";
    ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), planted.c_str(), TRUE));
    CurrentDir inJob(job.Path());

    // Found there as the process starts.
    HMODULE before = LoadLibraryW(L"dodediz-planted.dll");
    ASSERT_NE(before, nullptr) << "the current folder is not searched even before: the check shows nothing";
    FreeLibrary(before);

    dodediz::HardenProcess({});
    HMODULE after = LoadLibraryW(L"dodediz-planted.dll");
    EXPECT_EQ(after, nullptr);
    if (after)
        FreeLibrary(after);
    // The system's own are found as ever.
    HMODULE systems = LoadLibraryW(L"version.dll");
    EXPECT_NE(systems, nullptr);
    if (systems)
        FreeLibrary(systems);
}
