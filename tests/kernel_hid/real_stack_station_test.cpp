// A station on the real HID stack: four modules updated and reset at once
// (one thread each, every module having its place), through the system's
// HID backend over hidraw. The stage runs it with the normal kivtool and
// with AddressSanitizer and ThreadSanitizer builds of it (KIV_KIVTOOL):
// none may report anything.
#include <gtest/gtest.h>

#include <string>

#include "full_image_file.hpp"
#include "real_stack_fixture.hpp"
#include "sim/trace.hpp"

namespace kiv {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a sanitizer says when it finds something.
std::string sanitizer_report(const std::string& err) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                             "runtime error:", "ERROR: ThreadSanitizer"}) {
        const auto at = err.find(mark);
        if (at != std::string::npos) return err.substr(at, 4000);
    }
    return {};
}

class RealStackStation : public test::RealStackTest {
protected:
    // What the bridge serves now and what the kernel lists, for a failure's message.
    std::string served_now() {
        std::string text = "\nserved:";
        for (const auto& itf : modules->served()) text += " " + itf.place + "=" + itf.hidraw_node;
        text += "\nlisted:";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/sys/class/hidraw", ec))
            text += " " + e.path().filename().string() + ":" +
                    test::read_text_file(e.path() / "device" / "uevent").substr(0, 80);
        return text + "\nthe bridge:\n" + modules->happenings();
    }
};

TEST_F(RealStackStation, FourModulesUpdatedAndResetAtOnce) {
    serve(R"({"devices": [{"place": "st-1"}, {"place": "st-2"}, {"place": "st-3"}, {"place": "st-4"}]})");
    test::write_full_image(dir, "image.bin", 0x3008, "2.5.0101.3");
    const std::string env = "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ";
    const auto update = kivtool("--log update.log --all fw-update normal image.bin", 120, env);
    EXPECT_EQ(update.status, 0) << update.out << update.err << served_now()
                                << test::read_text_file(dir.path() / "update.log");
    EXPECT_EQ(sanitizer_report(update.err), "");
    for (const char* place : {"st-1", "st-2", "st-3", "st-4"})
        EXPECT_TRUE(has(update.out, std::string(place) + "   1209:3008  2.3.1204.1     2.5.0101.3    "))
            << update.out;
    EXPECT_TRUE(has(update.out, "4 modules: 4 succeeded, 0 failed.")) << update.out;
    const auto reset = kivtool("--all reset", 300, env);
    EXPECT_EQ(reset.status, 0) << reset.out << reset.err;
    EXPECT_EQ(sanitizer_report(reset.err), "");
    EXPECT_TRUE(has(reset.out, "4 modules: 4 succeeded, 0 failed.")) << reset.out;
    // Each module got its own update, none another's.
    modules->stop();
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& trace = modules->simulator().trace();
        std::size_t code_chunks = 0;
        for (const auto& e : trace.sets(4))
            if (e.module == i) ++code_chunks;
        EXPECT_GT(code_chunks, 0u) << "module " << i;
    }
}

}  // namespace
}  // namespace kiv
