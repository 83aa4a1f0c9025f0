/*
 * Turns the things a run waits for into calls of one callback, FWake, made from the Qt event loop.
 * Watch replaces the whole set of exit, output and timeout at once, WakeAfter swaps it for a plain
 * delay, and Stop clears it. On Windows the end of the process is watched through its handle,
 * elsewhere through a descriptor.
 */
#include "ui/TRunWatcher.h"

#include <QSocketNotifier>
#ifdef _WIN32
#include <QWinEventNotifier>
#endif
#include <QTimer>

#include <utility>

namespace dodediz {

TRunWatcher::TRunWatcher(std::function<void()> wake, QObject* parent)
    : QObject(parent)
    , FWake(std::move(wake))
    , FTimer(new QTimer(this))
{
    // One wake-up per start; the next Watch or WakeAfter sets the time again.
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { FWake(); });
}

TRunWatcher::~TRunWatcher() = default;

void TRunWatcher::Watch(const TRunWait& wait)
{
#ifdef _WIN32
    // The batch's end is the process handle becoming signalled.
    if (FProcessEnd && FProcessEnd->handle() != reinterpret_cast<Qt::HANDLE>(wait.ExitHandle)) {
        FProcessEnd->setEnabled(false);
        FProcessEnd->deleteLater();
        FProcessEnd = nullptr;
    }
    if (!FProcessEnd && wait.ExitHandle != -1) {
        FProcessEnd = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(wait.ExitHandle), this);
        connect(FProcessEnd, &QWinEventNotifier::activated, this, [this] { FWake(); });
    }
    // A notifier kept from an earlier Watch is switched on again.
    if (FProcessEnd)
        FProcessEnd->setEnabled(true);
#else
    Follow(FExit, static_cast<int>(wait.ExitHandle), true);
#endif
    // While output is not due the notifier is kept but disabled. Unread output would otherwise
    // signal on every pass of the event loop.
    Follow(FOutput, wait.OutputHandle, wait.OutputDue);
    // A negative time means no limit, and 0 wakes on the next pass of the loop. Starting a running
    // timer restarts it.
    if (wait.TimeoutMs >= 0)
        FTimer->start(wait.TimeoutMs);
    else
        FTimer->stop();
}

void TRunWatcher::DropProcessEnd()
{
#ifdef _WIN32
    if (FProcessEnd) {
        FProcessEnd->setEnabled(false);
        FProcessEnd->deleteLater();
        FProcessEnd = nullptr;
    }
#endif
}

void TRunWatcher::WakeAfter(int ms)
{
    // A descriptor that is already readable would wake at once and defeat the delay.
    DropProcessEnd();
    Drop(FExit);
    Drop(FOutput);
    FTimer->start(ms);
}

void TRunWatcher::Stop()
{
    DropProcessEnd();
    Drop(FExit);
    Drop(FOutput);
    FTimer->stop();
}

void TRunWatcher::Follow(QSocketNotifier*& notifier, int fd, bool enabled)
{
    if (notifier && notifier->socket() != fd)
        Drop(notifier);
    // A negative descriptor means there is nothing to watch; an old notifier has been dropped
    // above.
    if (fd < 0)
        return;
    if (!notifier) {
        notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { FWake(); });
    }
    notifier->setEnabled(enabled);
}

void TRunWatcher::Drop(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    // It may be the one whose signal is being handled: it stops watching
    // now and goes once the event loop has left it.
    notifier->setEnabled(false);
    notifier->deleteLater();
    // The reference clears the caller's own pointer, so Follow makes a new notifier next time.
    notifier = nullptr;
}

} // namespace dodediz
