#include "platform/TDescriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using dodediz::TDescriptor;

namespace {

bool IsOpenInProcess(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

int OpenNull()
{
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

// Every way a descriptor leaves an owner closes it exactly once, or hands it
// on unclosed.
TEST(Descriptor, ClosesExactlyOnceWhateverWayItGoes)
{
    int fd = OpenNull();
    ASSERT_GE(fd, 0);
    {
        TDescriptor owner(fd);
        TDescriptor moved(std::move(owner));
        EXPECT_FALSE(owner.IsOpen()); // NOLINT(bugprone-use-after-move): what a move leaves is the point
        EXPECT_EQ(moved.Get(), fd);
        TDescriptor assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.Get(), fd);
        EXPECT_TRUE(IsOpenInProcess(fd));
    }
    EXPECT_FALSE(IsOpenInProcess(fd)) << "closed by the last owner";

    fd = OpenNull();
    const int other = OpenNull();
    {
        TDescriptor owner(fd);
        TDescriptor second(other);
        owner = std::move(second); // the one it held is closed
        EXPECT_FALSE(IsOpenInProcess(fd));
        EXPECT_TRUE(IsOpenInProcess(other));
        owner.Reset();
        EXPECT_FALSE(IsOpenInProcess(other));
        EXPECT_EQ(owner.Get(), -1);
    }

    fd = OpenNull();
    {
        TDescriptor owner(fd);
        EXPECT_EQ(owner.Release(), fd);
    }
    EXPECT_TRUE(IsOpenInProcess(fd)) << "released, not closed";
    close(fd);
}

TEST(Descriptor, CloseReportsItsError)
{
    TDescriptor none;
    EXPECT_EQ(none.Close(), 0) << "nothing held, nothing to report";

    const int fd = OpenNull();
    TDescriptor owner(fd);
    EXPECT_EQ(owner.Close(), 0);
    EXPECT_FALSE(IsOpenInProcess(fd));
    EXPECT_FALSE(owner.IsOpen());

    // A number that was closed behind the owner's back.
    const int stale = OpenNull();
    close(stale);
    TDescriptor broken(stale);
    EXPECT_EQ(broken.Close(), EBADF);
    EXPECT_FALSE(broken.IsOpen());
}
