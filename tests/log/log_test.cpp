/*
 * Sends messages through log_printf and checks where they arrive: the attached memo's lines, the
 * pending line, the history and the debug output. The log's state is shared by the whole process,
 * so the fixture resets it before and after each test, and a test that looks at memo lines has to
 * attach its memo first. Text without a line end stays pending and is joined with the next message
 * on the caret's line; a carriage return with line feed completes the line and moves the caret on.
 * A virtual clock stands in for the real one, so a wait inside the log would show up as slept
 * time.
 */
#include "log/log.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.hpp"
#include "platform/debug_output.hpp"

namespace kiv {
namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the log is reset while the
        // memo still exists. Clearing the sink drops a lambda that may refer to a local string of
        // a finished test.
        log_reset();
        platform::set_debug_sink({});
    }
    platform::VirtualClock clock;
    // Must stay below clock: members are built in the order of declaration, and this one takes a
    // reference to it.
    platform::ScopedClock use_clock{clock};
    MemoText memo;
};

TEST_F(LogTest, ResetProgressMessagesBuildOneLine) {
    log_attach_memo(&memo);
    log_printf("Wait the device reset.");
    log_printf(".");
    // The first message ends in a full stop of its own, so one more dot makes two here and the
    // next one three.
    EXPECT_EQ(memo.lines().at(0), "Wait the device reset..");
    log_printf(".");
    log_printf(" done.\r\n");
    ASSERT_EQ(memo.lines().size(), 2u);
    EXPECT_EQ(memo.lines()[0], "Wait the device reset... done.");
    EXPECT_EQ(memo.lines()[1], "");
    EXPECT_EQ(memo.caret_line(), 1u);
    EXPECT_EQ(log_pending_line(), "");
}

TEST_F(LogTest, BareLineFeedDoesNotEndTheLine) {
    log_attach_memo(&memo);
    log_printf("Retry[%d] ...\n", 0);
    log_printf("Retry[%d] ...\n", 1);
    ASSERT_EQ(memo.lines().size(), 1u);
    // Only the pair of carriage return and line feed ends a line. The bare line feeds stay inside
    // the one memo line as characters.
    EXPECT_EQ(memo.lines()[0], "Retry[0] ...\nRetry[1] ...\n");
    log_printf(" @ %s()\r\n", "kiv_set_dev_ctrl");
    ASSERT_EQ(memo.lines().size(), 2u);
    EXPECT_EQ(memo.lines()[0], "Retry[0] ...\nRetry[1] ...\n @ kiv_set_dev_ctrl()");
}

TEST_F(LogTest, MessageWithInnerBreakLeavesRemainderUntilNextMessage) {
    log_attach_memo(&memo);
    log_printf("....");
    log_printf("\r\n -> Open new device: %04x:%04x ...", 0x093a, 0x8002);
    ASSERT_EQ(memo.lines().size(), 2u);
    EXPECT_EQ(memo.lines()[0], "....");
    EXPECT_EQ(memo.lines()[1], " -> Open new device: 093a:8002 ...");
    EXPECT_EQ(memo.caret_line(), 1u);
    EXPECT_EQ(log_pending_line(), "");
    log_printf(" done.\r\n");
    EXPECT_EQ(memo.lines()[1], " done.");
    EXPECT_NE(log_history().find(" -> Open new device: 093a:8002 ..."), std::string::npos);
}

TEST_F(LogTest, CaretOnEarlierLineIsWhereTheNextMessageGoes) {
    log_attach_memo(&memo);
    log_printf("first\r\n");
    log_printf("second\r\n");
    memo.set_caret_line(0);
    log_printf("over\r\n");
    // The message overwrites the caret's line, and its line end inserts an empty line there, which
    // moves "second" from index 1 to 2.
    EXPECT_EQ(memo.lines()[0], "over");
    EXPECT_EQ(memo.lines()[1], "");
    EXPECT_EQ(memo.lines()[2], "second");
}

// Pacing is the memo's business (the console's paced memo): the log itself
// neither waits nor lets a window handle its events, memo or not.
TEST_F(LogTest, TheLogNeverWaitsNorPumpsTheWindow) {
    struct CountingMemo : MemoText {
        int pumped = 0;
        void process_events() override { ++pumped; }
    } counting;
    log_printf("no memo\r\n");
    log_attach_memo(&counting);
    log_printf("a");
    log_printf("b\r\n");
    EXPECT_EQ(counting.lines().at(0), "ab");
    EXPECT_EQ(clock.total_slept_ms(), 0u);
    EXPECT_EQ(counting.pumped, 0);
}

TEST_F(LogTest, AttachWithoutMemoKeepsThePreviousOne) {
    EXPECT_TRUE(log_attach_memo(&memo));
    EXPECT_FALSE(log_attach_memo(nullptr));
    log_printf("still here\r\n");
    EXPECT_EQ(memo.lines()[0], "still here");
}

TEST_F(LogTest, HistoryAndDebugOutputGetEveryMessage) {
    std::string debug;
    platform::set_debug_sink([&](std::string_view s) { debug += s; });
    log_printf("Don't find kiv device. @ %s()\r\n", "kiv_chk_dev");
    log_printf(".");
    EXPECT_EQ(log_history(), "Don't find kiv device. @ kiv_chk_dev()\r\n.");
    EXPECT_EQ(debug, log_history());
    log_clear();
    EXPECT_EQ(log_history(), "");
    log_printf("later");
    EXPECT_EQ(log_history(), "later");
}

TEST_F(LogTest, BuffersStayWithinTheirBounds) {
    const std::string long_text(5000, 'x');
    log_attach_memo(&memo);
    const std::string& history = log_printf("%s", long_text.c_str());
    EXPECT_EQ(history.size(), kLogFormatChars - 1);  // the message was cut to its buffer

    for (int i = 0; i < 10; ++i) log_printf("%04d|", i);
    // The ten short messages add 50 characters to a history that has no room for all of them, so
    // the size stops at the limit and the text is lost from the front.
    EXPECT_EQ(log_history().size(), kLogHistoryChars - 1);
    EXPECT_TRUE(log_history().ends_with("0008|0009|"));  // the oldest text went first

    // None of these messages ends its line, so the pending text would grow with each of them if it
    // were not bounded.
    for (int i = 0; i < 40; ++i) log_printf("%s", long_text.c_str());
    EXPECT_LE(log_pending_line().size(), kLogPendingChars);
    EXPECT_LE(memo.lines()[0].size(), kLogPendingChars);
}

TEST_F(LogTest, CutNeverSplitsACharacter) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "\xc3\xa9";  // two bytes each
    log_printf("%s", text.c_str());
    const std::string& h = log_history();
    ASSERT_FALSE(h.empty());
    // 0xC3 is the first byte of each pair. A cut inside a pair would leave it at the end and make
    // the size odd.
    EXPECT_NE(static_cast<unsigned char>(h.back()), 0xC3);
    EXPECT_EQ(h.size() % 2, 0u);
}

}  // namespace
}  // namespace kiv
