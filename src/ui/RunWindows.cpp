/*
 * Keeps both windows alive on the stack while the message loop runs, and queues the optional
 * callback to run inside that loop as a handler.
 */
#include "ui/RunWindows.h"

#include "app/TApplication.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"

#include <QTimer>

namespace dodediz {

int RunWindows(TApplication& application, const std::function<void()>& whenRunning)
{
    TForm1 mainWindow;
    TForm2 aboutWindow;
    mainWindow.show();
    if (whenRunning) {
        QTimer::singleShot(0, &mainWindow, [&application, whenRunning] { application.RunHandler(whenRunning); });
    }
    application.exec();
    return 0;
}

} // namespace dodediz
