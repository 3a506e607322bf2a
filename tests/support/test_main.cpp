// The one main() of every test program.

#include <gtest/gtest.h>

#include "support/process_setup.h"

int main(int argc, char** argv)
{
    vantix::test::PrepareTestProcess();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
