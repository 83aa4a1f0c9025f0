/*
 * Loads jobs behind checks that throw, and tests names with stat, which follows links.
 */
#include "TJobFileWindow.h"

#include "base/EDodedizError.h"
#include "job/TProject.h"
#include "platform/FileAccess.h"

#include <cerrno>
#include <sys/stat.h>

namespace dodediz::jobcli {

void LoadJob(const std::string& fileName, TProject& job, TJobFileWindow& window)
{
    // The job file's own load reads a folder as an empty job.
    if (!StampOfFile(fileName))
        throw EDodedizError::Format("Unable to open file \"%s\"", fileName);
    job.LoadFromFile(fileName, window);
}

void LoadJobWithProducts(const std::string& fileName, TProject& job, TJobFileWindow& window)
{
    LoadJob(fileName, job, window);
    if (job.ProductCount() == 0)
        throw EDodedizError("Create Products or Load a Job");
}

void RequireFolder(const std::string& folder)
{
    struct stat status { };
    // A name with a NUL byte would be cut there by c_str(), and stat would test another, shorter
    // name.
    if (folder.find('\0') != std::string::npos || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw EDodedizError::Format("\"%s\" is not a folder", folder);
}

bool NothingAt(const std::string& fileName)
{
    struct stat status { };
    // Just ENOENT counts as nothing: a failure such as EACCES leaves it open what is there, and so
    // gives false, as a NUL byte does.
    return fileName.find('\0') == std::string::npos && ::stat(fileName.c_str(), &status) != 0 && errno == ENOENT;
}

} // namespace dodediz::jobcli
