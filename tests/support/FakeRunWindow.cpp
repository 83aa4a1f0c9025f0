/*
 * Answers the list length straight from the job's product count.
 */
#include "FakeRunWindow.h"

#include "job/TProject.h"

namespace dodediz::test {

int FakeRunWindow::ListItemCount() const
{
    return FJob.ProductCount();
}

} // namespace dodediz::test
