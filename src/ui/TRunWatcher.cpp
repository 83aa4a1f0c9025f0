#include "ui/TRunWatcher.h"

#include <QSocketNotifier>
#include <QTimer>

#include <utility>

namespace dodediz {

TRunWatcher::TRunWatcher(std::function<void()> wake, QObject* parent)
    : QObject(parent)
    , FWake(std::move(wake))
    , FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { FWake(); });
}

TRunWatcher::~TRunWatcher() = default;

void TRunWatcher::Watch(const TRunWait& wait)
{
    Follow(FExit, wait.ExitHandle, true);
    Follow(FOutput, wait.OutputHandle, wait.OutputDue);
    if (wait.TimeoutMs >= 0)
        FTimer->start(wait.TimeoutMs);
    else
        FTimer->stop();
}

void TRunWatcher::WakeAfter(int ms)
{
    Drop(FExit);
    Drop(FOutput);
    FTimer->start(ms);
}

void TRunWatcher::Stop()
{
    Drop(FExit);
    Drop(FOutput);
    FTimer->stop();
}

void TRunWatcher::Follow(QSocketNotifier*& notifier, int fd, bool enabled)
{
    if (notifier && notifier->socket() != fd)
        Drop(notifier);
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
    notifier = nullptr;
}

} // namespace dodediz
