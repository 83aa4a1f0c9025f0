#pragma once

#include "generate/TRunWait.h"

#include <QObject>

#include <functional>

class QSocketNotifier;
class QWinEventNotifier;
class QTimer;

namespace dodediz {

// Watches a running batch from the event loop: wakes the window when the
// batch's exit or output descriptor becomes readable or the run's time has
// passed. It never reads the descriptors itself.
class TRunWatcher : public QObject {
    Q_OBJECT
public:
    // `wake` runs at each wake-up, from the event loop.
    TRunWatcher(std::function<void()> wake, QObject* parent);
    ~TRunWatcher() override;

    // Watches what the run waits for now, in place of what it waited for.
    void Watch(const TRunWait& wait);
    // Wakes once after `ms` milliseconds, watching no descriptor.
    void WakeAfter(int ms);
    // Watches nothing any more.
    void Stop();

private:
    // The notifier for `fd`, made anew when the descriptor changed.
    void Follow(QSocketNotifier*& notifier, int fd, bool enabled);
    static void Drop(QSocketNotifier*& notifier);
    void DropProcessEnd();

    std::function<void()> FWake;
    QSocketNotifier* FExit = nullptr;
    QSocketNotifier* FOutput = nullptr;
#ifdef _WIN32
    QWinEventNotifier* FProcessEnd = nullptr; // the batch process's handle
#endif
    QTimer* FTimer;
};

} // namespace dodediz
