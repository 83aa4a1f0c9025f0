#include "platform/DescriptorWrite.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace dodediz {

bool WriteFully(int fd, std::string_view bytes) noexcept
{
    // A write to a pipe without a reader raises SIGPIPE in the writing
    // thread: blocked here, and taken back if this write raised it.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    bool ok = true;
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd wait { fd, POLLOUT, 0 };
            if (poll(&wait, 1, -1) < 0 && errno != EINTR) {
                ok = false;
                break;
            }
            continue;
        }
        if (errno == EPIPE && !sigismember(&old, SIGPIPE)) {
            timespec none {};
            while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) { }
        }
        ok = false;
        break;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

bool IsTerminal(int fd) noexcept
{
    return ::isatty(fd) == 1;
}

} // namespace dodediz
