/*
 * Keeps both windows on the stack for the whole message loop, so the pointer and references handed
 * out stay valid until exec returns.
 */
#include "ui/RunMainWindow.h"

#include "app/TApplication.h"
#include "platform/IBatchStarter.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"

#include <QTimer>

namespace dodediz {

int RunMainWindow(
    TApplication& application, std::unique_ptr<IBatchStarter> starter, const std::function<void(TForm1&)>& whenRunning)
{
    TForm1 mainWindow;
    TForm2 aboutWindow;
    mainWindow.SetBatchStarter(std::move(starter));
    mainWindow.SetAboutWindow(&aboutWindow);
    mainWindow.show();
    if (whenRunning) {
        // A zero timer fires only once exec is processing events, not here.
        QTimer::singleShot(0, &mainWindow,
            [&application, &mainWindow, whenRunning] { application.RunHandler([&] { whenRunning(mainWindow); }); });
    }
    application.exec();
    return 0;
}

} // namespace dodediz
