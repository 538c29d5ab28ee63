// The recording HID backend, the recording's form, and the backend that
// replays one: what is written, what is refused, and how a replay that goes
// another way ends.
#include "platform/hid_recording.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fake_hid_backend.hpp"
#include "platform/clock.hpp"
#include "platform/hid_record_backend.hpp"
#include "platform/hid_replay_backend.hpp"
#include "platform/stop_request.hpp"

namespace kiv {
namespace {

// Records into a file of its own and gives back its text.
class Recorder {
public:
    // The path carries this object's address, so two recorders alive at once in a process write to
    // different files. The recording backend is made in the constructor body because it is
    // declared before the path and could not use it in the initializer list.
    Recorder(platform::HidBackend& inner, bool simulated)
        : path_(std::filesystem::temp_directory_path() /
                ("kiv-recording-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".jsonl")) {
        // Binary mode keeps a line end a single \n on every platform, which the byte-for-byte
        // comparison of the recorded text relies on.
        backend.emplace(inner, std::fopen(path_.string().c_str(), "wb"), simulated);
    }
    // The backend goes before the file is removed, so nothing is still recording into it by then.
    ~Recorder() {
        backend.reset();
        std::filesystem::remove(path_);
    }
    // Ends the recording (the writer's lines are all written then).
    std::string finish() {
        // The file is read only after the backend has ended the recording; read earlier, it could
        // lack lines not yet written.
        EXPECT_TRUE(backend->finish());
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::optional<platform::HidRecordBackend> backend;

private:
    std::filesystem::path path_;
};

// One fake interface stands behind every test here, with a virtual clock, so handles, answers and
// times are the same on each run. The same sequence of calls can then be made against a recording
// backend and a replaying one, and the two lists of results compared.
class HidRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stop level outlives a fixture object, and a replay that diverges raises it to abort.
        // It is cleared before and after each test so that none starts out already stopped.
        platform::clear_stop();
        fake.add("/dev/hidraw3", 0x1209, 0x3008, 1, "1-1.2");
        // The fake answers with an error code, 0 for success. A set whose second byte is 0xEE
        // fails with EPIPE; a get keeps its report number in byte 0 and fills the rest from the
        // index, so 05 00 00 00 comes back as 05 11 12 13.
        fake.exchange = [](bool set, std::uint8_t* data, std::size_t len) {
            if (set) return data[1] == 0xEE ? EPIPE : 0;
            for (std::size_t i = 1; i < len; ++i) data[i] = static_cast<std::uint8_t>(0x10 + i);
            return 0;
        };
    }
    void TearDown() override { platform::clear_stop(); }

    // A listing, an open, the attributes, a set, a refused set, a get and the close.
    static void work(platform::HidBackend& b, std::vector<std::string>& seen) {
        std::vector<platform::HidInterface> listed;
        seen.push_back(b.enumerate(listed) ? std::to_string(listed.size()) + " " + listed[0].place
                                           : "no list");
        const platform::hid_handle h = b.open("/dev/hidraw3");
        // The handle's number goes into the results too, so a replay has to give out the recorded
        // handle and not one of its own.
        seen.push_back(std::to_string(h) + " " + b.path_of(h));
        std::uint16_t vid = 0, pid = 0;
        seen.push_back(b.get_attributes(h, vid, pid) ? std::to_string(vid) + ":" + std::to_string(pid)
                                                     : "no attr");
        std::uint8_t set[4] = {3, 1, 2, 3};
        seen.push_back(b.set_feature(h, set, sizeof set) ? "set" : "set failed");
        // This byte makes the fake refuse the second set, so the recording also holds a failed
        // call with its error.
        set[1] = 0xEE;
        const bool refused = !b.set_feature(h, set, sizeof set);
        // The error is read before the next call is made, as it belongs to the set that has just
        // failed.
        seen.push_back(refused ? "refused " + std::to_string(b.last_error().code) : "set");
        std::uint8_t get[4] = {5, 0, 0, 0};
        seen.push_back(b.get_feature(h, get, sizeof get) ? platform::hex_bytes(get, sizeof get)
                                                         : "get failed");
        b.close(h);
    }

    // The clock is declared before the scope that puts it in use, so it is built first and
    // destroyed last.
    platform::VirtualClock clock;
    platform::ScopedClock use_clock{clock};
    test::FakeHidBackend fake;
};

TEST_F(HidRecordingTest, EveryCallIsWrittenAsOneLineAfterTheHeader) {
    Recorder rec(fake, false);
    std::vector<std::string> seen;
    clock.advance(40);  // times count from the start of the recording
    work(*rec.backend, seen);
    const std::string text = rec.finish();
    // The whole text is compared, so key order and number forms are part of the format: ids are
    // decimal (0x1209 is 4617), report bytes are lower-case hex, and times are milliseconds since
    // the recorder was made.
    EXPECT_EQ(
        text,
        std::string(R"({"format":"kiv-hid-traffic","simulated":false,"version":1})") + "\n" +
            R"({"t":40,"call":"enumerate","interfaces":[{"path":"/dev/hidraw3","place":"1-1.2","vendor":4617,"product":12296,"flags":1}],"ok":true})"
            "\n"
            R"({"t":40,"call":"open","handle":100,"path":"/dev/hidraw3","place":"1-1.2","ok":true})"
            "\n"
            R"({"t":40,"call":"attributes","handle":100,"path":"/dev/hidraw3","place":"1-1.2","vendor":4617,"product":12296,"ok":true})"
            "\n"
            R"({"t":40,"call":"set","handle":100,"path":"/dev/hidraw3","place":"1-1.2","report":3,"sent":"03010203","ok":true})"
            "\n"
            R"({"t":40,"call":"set","handle":100,"path":"/dev/hidraw3","place":"1-1.2","report":3,"sent":"03ee0203","ok":false,"error":{"code":32,"not_connected":false,"text":"Broken pipe\r\n"}})"
            "\n"
            R"({"t":40,"call":"get","handle":100,"path":"/dev/hidraw3","place":"1-1.2","report":5,"sent":"05000000","received":"05111213","ok":true})"
            "\n"
            R"({"t":40,"call":"close","handle":100})"
            "\n");
}

TEST_F(HidRecordingTest, AReplayAnswersAsTheRecordingAndMovesTheClockOn) {
    Recorder rec(fake, true);
    std::vector<std::string> live;
    work(*rec.backend, live);
    clock.advance(2500);  // the module took its time over the get
    std::uint8_t get[4] = {5, 0, 0, 0};
    ASSERT_TRUE(rec.backend->get_feature(100, get, sizeof get));
    platform::HidRecording recording;
    std::string error;
    ASSERT_TRUE(platform::parse_hid_recording(rec.finish(), recording, &error)) << error;
    // This has to be checked before the recording is moved into the replay backend below.
    EXPECT_TRUE(recording.simulated);

    platform::VirtualClock replay_clock;
    platform::HidReplayBackend replay(std::move(recording), replay_clock);
    std::vector<std::string> replayed;
    work(replay, replayed);
    EXPECT_EQ(replayed, live);
    // Equal lists could both be wrong in the same way, so the refused set is also checked by its
    // value: EPIPE is 32.
    EXPECT_EQ(replayed[4], "refused 32");
    // All calls so far were recorded at time 0. Only the next get, recorded at 2500, moves the
    // clock, and it does so without a sleep.
    EXPECT_EQ(replay_clock.now_ms(), 0u);
    // The buffer now holds the earlier answer, 05 11 12 13, while the recorded get was made with
    // 05 00 00 00. The replay must still accept it as the same get.
    EXPECT_TRUE(replay.get_feature(100, get, sizeof get));
    EXPECT_EQ(replay_clock.now_ms(), 2500u);
    EXPECT_EQ(replay.verdict(), "");
    EXPECT_EQ(replay_clock.sleep_count(), 0u);
}

TEST_F(HidRecordingTest, TheFirstCallThatDiffersEndsTheReplayAndSaysWhereAndWhat) {
    Recorder rec(fake, false);
    std::vector<std::string> live;
    work(*rec.backend, live);
    platform::HidRecording recording;
    std::string error;
    ASSERT_TRUE(platform::parse_hid_recording(rec.finish(), recording, &error)) << error;

    platform::VirtualClock replay_clock;
    platform::HidReplayBackend replay(std::move(recording), replay_clock);
    std::vector<platform::HidInterface> listed;
    ASSERT_TRUE(replay.enumerate(listed));
    const platform::hid_handle h = replay.open("/dev/hidraw3");
    std::uint16_t vid = 0, pid = 0;
    ASSERT_TRUE(replay.get_attributes(h, vid, pid));
    std::uint8_t set[4] = {3, 1, 9, 3};
    EXPECT_FALSE(replay.set_feature(h, set, sizeof set));
    EXPECT_EQ(replay.last_error().code, EPROTO);
    EXPECT_EQ(replay.divergence(),
              "the replay differs from the recording at call 4 (line 5): the program made set report 0x03 (4 "
              "bytes: 03010903) on handle 100, the recording has set report 0x03 (4 bytes: 03010203) on "
              "handle 100; "
              "first different byte at offset 2: 0x09, recorded 0x02");
    // The work is aborted, and nothing after it is answered.
    EXPECT_EQ(platform::stop_level(), platform::StopLevel::abort);
    // These are now exactly the recorded bytes, yet the set must fail: a replay that has diverged
    // does not resume, and its verdict stays the first difference.
    set[2] = 2;
    EXPECT_FALSE(replay.set_feature(h, set, sizeof set));
    EXPECT_EQ(replay.verdict(), replay.divergence());

    // A program that does less than the recording holds is told so at the end.
    platform::clear_stop();
    // Written by hand with two calls, the second a failed open that has an error and no handle.
    // The header leaves out "simulated", which the reader accepts.
    platform::HidRecording short_of;
    ASSERT_TRUE(platform::parse_hid_recording(
        "{\"format\":\"kiv-hid-traffic\",\"version\":1}\n{\"t\":0,\"call\":\"enumerate\",\"ok\":true,"
        "\"interfaces\":[]}\n{\"t\":5,\"call\":\"open\",\"path\":\"/dev/hidraw3\",\"ok\":false,"
        "\"error\":{\"code\":13,\"text\":\"Permission denied\",\"not_connected\":false}}\n",
        short_of, &error))
        << error;
    platform::HidReplayBackend partial(std::move(short_of), replay_clock);
    ASSERT_TRUE(partial.enumerate(listed));
    EXPECT_EQ(
        partial.verdict(),
        "the replay differs from the recording: the program ended after call 1, but the recording holds 2 "
        "calls (next: open \"/dev/hidraw3\")");
    EXPECT_EQ(partial.open("/dev/hidraw3"), platform::kInvalidHandle);
    EXPECT_EQ(partial.last_error().text, "Permission denied");
    // Unlike a divergence, the verdict about missing calls is not final: once the open has been
    // made, nothing is left over and it is empty again.
    EXPECT_EQ(partial.verdict(), "");
    // One call more than recorded.
    EXPECT_FALSE(partial.enumerate(listed));
    EXPECT_EQ(
        partial.divergence(),
        "the replay differs from the recording at call 3: the program made enumerate, but the recording ends "
        "after call 2");
}

TEST(HidRecordingReader, RefusesWhatIsNoRecordingOfThisVersionAndNamesTheLine) {
    const std::string header = "{\"format\":\"kiv-hid-traffic\",\"version\":1}\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "empty: no header line"},
        {"{\"format\":\"kiv-hid-traffic\",\"version\":2}\n",
         "line 1: recording version 2; this program reads version 1"},
        {"[1,2]\n", "line 1: not a recording of HID traffic"},
        {header + "{\"t\":0,\"call\":\"enumerate\",\"ok\":true,\"interfaces\":[]}\n{not json\n",
         "line 3: not valid JSON"},
        {header + "{\"t\":0,\"call\":\"wiggle\",\"ok\":true}\n", "line 2: unknown call \"wiggle\""},
        {header + "{\"t\":-1,\"call\":\"close\",\"handle\":1}\n", "line 2: \"t\" is out of range"},
        {header + "{\"t\":0,\"call\":\"close\"}\n", "line 2: \"handle\" missing"},
        {header + "{\"t\":0,\"call\":\"set\",\"handle\":1,\"sent\":\"0x1\",\"ok\":true}\n",
         "line 2: \"sent\" is not hex bytes"},
        {header + "{\"t\":0,\"call\":\"set\",\"handle\":1,\"sent\":\"\",\"ok\":true}\n",
         "line 2: \"sent\" holds no bytes"},
        {header +
             "{\"t\":0,\"call\":\"get\",\"handle\":1,\"sent\":\"0500\",\"received\":\"05\",\"ok\":true}\n",
         "line 2: \"received\" is not as long as \"sent\""},
        {header + "{\"t\":0,\"call\":\"open\",\"path\":\"x\",\"ok\":false}\n",
         "line 2: \"error\" missing for a call that failed"},
        {header +
             "{\"t\":0,\"call\":\"attributes\",\"handle\":1,\"ok\":true,\"vendor\":65536,\"product\":1}\n",
         "line 2: \"vendor\" is out of range"},
        {header + "{\"t\":0,\"call\":\"enumerate\",\"ok\":true,\"interfaces\":[{\"path\":1}]}\n",
         "line 2: \"path\" is not a string"},
    };
    for (const auto& c : cases) {
        platform::HidRecording out;
        std::string error;
        EXPECT_FALSE(platform::parse_hid_recording(c.text, out, &error)) << c.text;
        // Finding the expected text at position 0 means the message starts with it, so the reader
        // may add details after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n" << error;
    }
}

}  // namespace
}  // namespace kiv
