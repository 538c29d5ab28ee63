#pragma once
// FIFOs for the tests that a reader never blocks on one. Windows has no
// FIFOs in its file system, so there the test is skipped at this point.
#include <gtest/gtest.h>

#if defined(_WIN32)
#define KIV_MAKE_FIFO_OR_SKIP(path) GTEST_SKIP() << "FIFOs are a POSIX file type; Windows has none"
#else
#include <sys/stat.h>
#define KIV_MAKE_FIFO_OR_SKIP(path) ASSERT_EQ(::mkfifo((path).c_str(), 0600), 0)
#endif
