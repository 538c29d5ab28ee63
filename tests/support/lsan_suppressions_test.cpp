// The leak suppressions of the sanitizer build (scripts/lsan.supp) hide what
// libraries keep until exit, never a leak of the program's own code that runs
// inside the toolkit's event loop.
#include <gtest/gtest.h>

#include <string>

#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

TEST(LsanSuppressions, ALeakInsideQtsEventLoopIsStillReported) {
    if (!test::program_built("lsan_probe")) GTEST_SKIP() << "only in the sanitizer build with the console";
    test::ScratchDir dir("lsan-probe");
    const std::string env = "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 LSAN_OPTIONS=suppressions='" +
                            std::string(KIV_SOURCE_DIR) +
                            "/scripts/lsan.supp':exitcode=23 QT_QPA_PLATFORM=offscreen ";
    const auto r = test::run_program(dir, "lsan_probe", "", 30, env);
    EXPECT_EQ(r.status, 23) << r.err;
    EXPECT_NE(r.err.find("Direct leak of 4242 byte(s)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kiv
