// What the real-window tests need of the X server besides xdotool:
//
//   dodediz-x11 grab WINDOW FILE.png   saves the window's picture
//   dodediz-x11 close WINDOW           asks the window to close, as a window
//                                      manager's close button does
//   dodediz-x11 ping WINDOW [MS]       asks the program behind the window to
//                                      answer, as a window manager does to
//                                      tell a hung program; exits 0 when it
//                                      answered within MS (default 2000)
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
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

// The program's event loop sends the ping back to the root window; only its
// main thread does that, so an answer means the program still handles events.
int Ping(unsigned long window, long timeoutMs)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // A mark of this very ping, in a field the answer copies unchanged.
    const auto start = std::chrono::steady_clock::now();
    const long mark = static_cast<long>(start.time_since_epoch().count() & 0x7fffffff) | 1;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = static_cast<long>(window);
    event.xclient.data.l[3] = mark;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    int result = 1;
    for (;;) {
        while (result != 0 && XPending(display) > 0) {
            XEvent answer;
            XNextEvent(display, &answer);
            if (answer.type == ClientMessage && answer.xclient.message_type == protocols
                && answer.xclient.data.l[0] == static_cast<long>(ping) && answer.xclient.data.l[3] == mark)
                result = 0;
        }
        const auto left = timeoutMs
            - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (result == 0 || left <= 0)
            break;
        pollfd connection { ConnectionNumber(display), POLLIN, 0 };
        poll(&connection, 1, static_cast<int>(left));
    }
    XCloseDisplay(display);
    return result;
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
    if (argc >= 3 && std::strcmp(argv[1], "ping") == 0)
        return Ping(std::strtoul(argv[2], nullptr, 0), argc >= 4 ? std::strtol(argv[3], nullptr, 10) : 2000);
    if (argc >= 4 && std::strcmp(argv[1], "grab") == 0)
        return Grab(argc, argv, std::strtoul(argv[2], nullptr, 0), argv[3]);
    std::fprintf(stderr, "usage: dodediz-x11 grab WINDOW FILE.png | close WINDOW | ping WINDOW [MS]\n");
    return 2;
}
