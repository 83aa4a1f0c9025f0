/*
 * Forwards a run's progress calls to the bar and reads its item count from the job itself.
 */
#include "TCommandRunWindow.h"

#include "TProgressBar.h"

#include "job/TProject.h"

namespace dodediz::jobcli {

int TCommandRunWindow::ListItemCount() const
{
    return FJob.ProductCount();
}

void TCommandRunWindow::ShowMessage(const std::string& text)
{
    // EndProgress may still follow: a second End writes nothing.
    FBar.End();
    Messages.push_back(text);
}

void TCommandRunWindow::BeginProgress(int total)
{
    FBar.Begin(total);
}

void TCommandRunWindow::ShowProgress(int done)
{
    FBar.Show(done);
}

void TCommandRunWindow::EndProgress()
{
    FBar.End();
}

} // namespace dodediz::jobcli
