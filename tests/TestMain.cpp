#include "job/AmountText.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // The program sets the decimal separator before anything converts; the
    // tests start from the same state.
    dodediz::SetDecimalSeparator('.');
    // Windows under test never need a display, unless one is asked for.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
