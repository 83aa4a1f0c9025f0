#include "job/AmountText.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The program sets the decimal separator before anything converts; the
    // tests start from the same state.
    dodediz::SetDecimalSeparator('.');
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
