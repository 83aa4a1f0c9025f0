#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Windows under test never need a display, unless one is asked for.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
