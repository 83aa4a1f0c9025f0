#include "TProgressPipe.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace dodediz::batch {

TProgressPipe::TProgressPipe(int fd)
    : FFd(fd)
{
    int flags = fcntl(FFd, F_GETFL);
    int fdFlags = fcntl(FFd, F_GETFD);
    if (flags < 0 || fdFlags < 0 || fcntl(FFd, F_SETFL, flags | O_NONBLOCK) != 0
        || fcntl(FFd, F_SETFD, fdFlags | FD_CLOEXEC) != 0)
        FFd = -1;
}

TProgressPipe TProgressPipe::FromEnvironment()
{
    const char* text = std::getenv("DODEDIZ_PROGRESS_FD");
    if (!text)
        return {};
    long fd = -1;
    bool digits = *text != '\0';
    for (const char* p = text; *p && digits; ++p)
        digits = *p >= '0' && *p <= '9' && p - text < 10;
    if (digits)
        fd = std::strtol(text, nullptr, 10);
    unsetenv("DODEDIZ_PROGRESS_FD");
    if (fd < 3 || fd > INT_MAX)
        return {};
    int flags = fcntl(static_cast<int>(fd), F_GETFL);
    if (flags < 0 || ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR))
        return {};
    return TProgressPipe(static_cast<int>(fd));
}

void TProgressPipe::Report(long long count) const
{
    if (FFd < 0)
        return;
    char text[24];
    int length = std::snprintf(text, sizeof text, "%lld\n", count);
    // A write to a pipe without a reader raises SIGPIPE in the writing
    // thread: blocked here, and taken back if this write raised it.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    // At most a few bytes: a pipe takes them whole or not at all.
    ssize_t written;
    do {
        written = write(FFd, text, static_cast<std::size_t>(length));
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE && !sigismember(&old, SIGPIPE)) {
        timespec none {};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) { }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace dodediz::batch
