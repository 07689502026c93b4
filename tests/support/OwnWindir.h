#pragma once
// A test whose WINDIR is an empty folder of its own, FDir: no disc database of the machine is
// read, and the test may write its files there too.
#include <cstdlib>

#include <gtest/gtest.h>

#include "testkit/TempDir.h"

class WithOwnWindir : public ::testing::Test {
protected:
    void SetUp() override { setenv("WINDIR", FDir.path().c_str(), 1); }
    void TearDown() override { unsetenv("WINDIR"); }
    TempDir FDir;
};
