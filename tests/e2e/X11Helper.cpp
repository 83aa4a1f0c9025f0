// What the end-to-end test needs of the X server besides xdotool:
//
//   dodediz-x11 grab WINDOW FILE.png   saves the window's picture
//   dodediz-x11 close WINDOW           asks the window to close, as a window
//                                      manager's close button does
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Close(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}

int Grab(int argc, char** argv, unsigned long window, const char* file)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(window));
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(file), "PNG") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "close") == 0)
        return Close(std::strtoul(argv[2], nullptr, 0));
    if (argc >= 4 && std::strcmp(argv[1], "grab") == 0)
        return Grab(argc, argv, std::strtoul(argv[2], nullptr, 0), argv[3]);
    std::fprintf(stderr, "usage: dodediz-x11 grab WINDOW FILE.png | close WINDOW\n");
    return 2;
}
