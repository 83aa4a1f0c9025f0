#pragma once

#include "job/IJobWindow.h"

#include <string>

namespace dodediz {
class TProject;
}

namespace dodediz::jobcli {

// The job's side of the window without a window: the settings shown are
// the job's own, so a save writes back the settings the file had, and the
// product list lines are not kept.
class TJobFileWindow : public IJobWindow {
public:
    TJobSettings ReadSettings() const override { return FSettings; }
    void ShowSettings(const TJobSettings& settings) override { FSettings = settings; }
    void ClearListItems() override { }
    void AddListItem(const std::string&) override { }

private:
    TJobSettings FSettings;
};

// Loads a job file that must exist, as Load Job does; a missing file or
// anything but a regular file fails with "Unable to open file "NAME"".
void LoadJob(const std::string& fileName, TProject& job, TJobFileWindow& window);

// The same, and "Create Products or Load a Job" for a job without products,
// as the window's Generate says.
void LoadJobWithProducts(const std::string& fileName, TProject& job, TJobFileWindow& window);

// Fails with "\"NAME\" is not a folder" unless the name is a folder.
void RequireFolder(const std::string& folder);

// Whether nothing at all is at that name (a dangling link counts as
// nothing: saving creates its target).
bool NothingAt(const std::string& fileName);

} // namespace dodediz::jobcli
