// The native Windows HID backend's logic over a fake of the system calls: the
// listing from the device paths, devices with several top-level collections,
// opening with no access, short answers, a device gone in the middle of a
// transfer, failed attribute reads and exchanges that a stop cancels.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "hid/transport.hpp"
#include "platform/stop_request.hpp"
#include "platform/windows_hid_calls.hpp"

namespace kiv {
namespace {

using platform::winhid::Feature;
using platform::winhid::File;
using platform::winhid::kNoFile;

// One top-level collection as the fake system has it.
struct FakeCollection {
    // The fake finds a collection by this string and takes the first match, so two collections in
    // one test need different paths.
    std::string path;
    std::string device;  // the device it belongs to
    // Counts the report number in byte 0 as well, so 1024 leaves 1023 bytes of data. The fake
    // refuses a buffer of another length, shorter or longer.
    std::size_t feature_length = 1024;
    std::set<std::uint8_t> reports = {3, 4,
                                      10};  // the feature reports it carries; others are refused with 87
    // Goes into the listing unchanged; the listing test sets 2 and expects active() to be false.
    std::uint32_t flags = 1;
    std::uint32_t read_write_error = 0;  // the read/write open is refused with this
    std::uint32_t no_access_error = 0;   // so is the open with no access
    // Non-zero makes attributes() fail with this code and leave the caller's identifiers
    // unwritten.
    std::uint32_t attributes_error = 0;
    // What attributes() answers for an open file. The listing does not pass these two on, so
    // identifiers found there come from the path.
    std::uint16_t vid = 0x1209;
    std::uint16_t pid = 0x3001;
    std::string place;  // the USB device's location path
};

// Without a device the collection has an empty device string, which is enough for tests that open
// a single path.
FakeCollection collection(std::string path, std::string device = {}) {
    FakeCollection c;
    c.path = std::move(path);
    c.device = std::move(device);
    return c;
}

// Stands in for the system with a list of collections and a table of open files. An open turns a
// path into a file number, and later calls go from that number back to the path and its
// collection. A feature exchange first passes the system's own checks of length and report number,
// then goes to the replaceable device function.
class FakeCalls final : public platform::winhid::WindowsHidCalls {
public:
    std::vector<FakeCollection> collections;
    std::uint32_t list_error = 0;
    // What the device does with a feature exchange that the system passes on:
    // true with the bytes it transferred, or false with an error.
    std::function<bool(const FakeCollection&, Feature, std::uint8_t*, std::size_t,
                       const std::function<bool()>&, std::size_t&, std::uint32_t&)>
        device = [](const FakeCollection&, Feature kind, std::uint8_t* buffer, std::size_t length,
                    const std::function<bool()>&, std::size_t& transferred, std::uint32_t&) {
            // Byte i holds 0xA0 + i cut to eight bits, so a test can tell which position a byte
            // came from: byte 71 is 231, and byte 96 wraps to 0. Byte 0 keeps the report number.
            if (kind == Feature::get)
                for (std::size_t i = 1; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(0xA0 + i);
            // A set reports 0 bytes and is still expected to succeed, so the check for short
            // answers must not be applied to sets.
            transferred = kind == Feature::get ? length : 0;
            return true;
        };
    std::vector<std::string>
        calls;  // "open rw PATH", "open none PATH", "get 3 PATH", "set 3 PATH", "close PATH"
    // The whole buffer as the system received it, padding included. It is taken before the refusal
    // checks, so a refused set is recorded too.
    std::vector<std::uint8_t> last_set;

    bool list(std::vector<platform::winhid::ListedInterface>& out, std::uint32_t& error) override {
        // Cleared before the error is looked at, so a refused listing hands over no entries.
        out.clear();
        if (list_error) {
            error = list_error;
            return false;
        }
        for (const auto& c : collections) out.push_back({c.path, c.flags, c.device, c.place});
        return true;
    }
    File open(const std::string& path, bool read_write, std::uint32_t& error) override {
        // Logged before the outcome is known, so refused opens appear as well. A read/write open
        // refused with 5 and then retried leaves "open rw PATH" followed by "open none PATH".
        calls.push_back(std::string(read_write ? "open rw " : "open none ") + path);
        const FakeCollection* c = find(path);
        // An unknown path gives 2 whatever the access asked for; a known one gives the error set
        // for that kind of open, where 0 lets it through.
        const std::uint32_t refusal = !c ? 2 : read_write ? c->read_write_error : c->no_access_error;
        if (refusal) {
            error = refusal;
            return kNoFile;
        }
        // Numbers count up and are not reused, so a file that was closed cannot be mistaken for
        // one opened later.
        const File f = next_++;
        files_[f] = path;
        return f;
    }
    void close(File file) override {
        // at() throws for a number that is not open, so closing twice fails the test. The path is
        // needed for the log, hence the erase comes after it.
        calls.push_back("close " + files_.at(file));
        files_.erase(file);
    }
    bool attributes(File file, std::uint16_t& vid, std::uint16_t& pid, std::uint32_t& error) override {
        // The result of find() is used without a check: a collection has to stay in the list for
        // as long as a file on it is open.
        const FakeCollection& c = *find(files_.at(file));
        if (c.attributes_error) {
            error = c.attributes_error;
            return false;
        }
        vid = c.vid;
        pid = c.pid;
        return true;
    }
    bool feature_length(File file, std::size_t& length, std::uint32_t&) override {
        // This call does not fail in the fake. A length of 0 is how a test describes a collection
        // without feature reports.
        length = find(files_.at(file))->feature_length;
        return true;
    }
    bool feature(File file, Feature kind, std::uint8_t* buffer, std::size_t length,
                 const std::function<bool()>& cancel, std::size_t& transferred,
                 std::uint32_t& error) override {
        const FakeCollection& c = *find(files_.at(file));
        // Recorded ahead of the checks below, so an exchange the system refuses still counts as
        // one that was tried.
        calls.push_back((kind == Feature::get ? "get " : "set ") + std::to_string(buffer[0]) + " " + c.path);
        if (kind == Feature::set) last_set.assign(buffer, buffer + length);
        // The system refuses a report of another length or one the collection does not carry.
        if (length != c.feature_length || !c.reports.count(buffer[0])) {
            // The device function is not reached in this case. The backend sees 87 and has to
            // decide whether another collection might carry the report.
            error = 87;
            return false;
        }
        return device(c, kind, buffer, length, cancel, transferred, error);
    }
    std::string error_text(std::uint32_t code) override {
        // Ends in a line break, as Windows message texts do. The backend's additions in brackets
        // are expected before that break, not after it.
        return "system text " + std::to_string(code) + "\r\n";
    }

    // Files opened and not yet closed; tests compare it with 0 to show that a handle gave back all
    // it had opened.
    std::size_t open_files() const { return files_.size(); }

private:
    // The pointer leads into the vector, so it is good only until the list of collections changes.
    const FakeCollection* find(const std::string& path) const {
        for (const auto& c : collections)
            if (c.path == path) return &c;
        return nullptr;
    }
    File next_ = 100;
    std::map<File, std::string> files_;
};

// The paths of one device with a touch screen collection and the module's own.
const std::string kCol01 =
    R"(\\?\hid#vid_1209&pid_3001&col01#7&2a3b4c5d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
// Same identifiers as the first path, but another collection number and another instance ending
// (0001 for 0000). The paths alone do not say that both belong to one device.
const std::string kCol02 =
    R"(\\?\hid#vid_1209&pid_3001&col02#7&2a3b4c5d&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030})";
// Shared by both collections in the listing; this string is what ties them together.
const std::string kDevice = R"(USB\VID_1209&PID_3001\5&1f2e3d4c&0&2)";

// Gives a test the fake and a backend that owns it. The fake is still reached through a reference
// after the backend has taken it over, so a test can change its behaviour and read its log while
// the backend lives.
class WindowsHidBackendTest : public ::testing::Test {
protected:
    // Stop requests are held for the whole process. One left over from another test would cancel
    // exchanges here, so they are cleared before and after.
    void SetUp() override { platform::clear_stop(); }
    void TearDown() override { platform::clear_stop(); }

    // The backend over the fake, listed once (as the transport does before it opens).
    platform::HidBackend& backend() {
        // Made on the first call, so a test fills in the collections before it calls this. From
        // then on owned_ is empty: a test that makes its own backend from owned_ must not use this
        // one as well.
        if (!backend_) {
            backend_ = platform::winhid::make_backend(std::move(owned_));
            std::vector<platform::HidInterface> listed;
            EXPECT_TRUE(backend_->enumerate(listed));
        }
        return *backend_;
    }
    // A device whose first collection is a touch screen's (no module reports).
    void two_collections(std::size_t touch_length = 2) {
        // The touch screen comes first in the list, so a search by identifiers or an open of
        // kCol01 lands on the collection that cannot serve the module. The second one keeps the
        // defaults: length 1024 and reports 3, 4 and 10.
        FakeCollection touch = collection(kCol01, kDevice);
        touch.feature_length = touch_length;
        touch.reports = {2};
        fake.collections = {touch, collection(kCol02, kDevice)};
    }
    // Leaves out opens and closes, so the tests do not depend on when the backend opens a device's
    // other collections.
    std::vector<std::string> exchanges() const {
        std::vector<std::string> out;
        for (const auto& c : fake.calls)
            if (c.starts_with("get ") || c.starts_with("set ")) out.push_back(c);
        return out;
    }

    // The order of these members matters: fake is bound to what owned_ points at, so owned_ must
    // be built first. Moving the pointer into the backend does not move the object, so the
    // reference stays good. The backend comes last and is therefore destroyed first.
    std::unique_ptr<FakeCalls> owned_ = std::make_unique<FakeCalls>();
    FakeCalls& fake = *owned_;
    std::unique_ptr<platform::HidBackend> backend_;
};

TEST_F(WindowsHidBackendTest, ListingTakesTheIdentifiersFromThePathsWithoutOpeningAnything) {
    struct Case {
        std::string path;
        std::uint16_t vid, pid;
    };
    // Letter case makes no difference, and the two identifiers are read separately: with vid_12g9
    // the vendor is 0 while the product is still 0x3001. A path with nothing readable keeps its
    // place in the list with zeros.
    const Case cases[] = {
        {R"(\\?\hid#vid_1209&pid_3001#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", 0x1209,
         0x3001},
        {R"(\\?\HID#VID_1209&PID_300A&MI_00&COL02#8&1A2B&0&0001#{4D1E55B2-F16F-11CF-88CB-001111000030})",
         0x1209, 0x300a},
        {R"(\\?\hid#vid_093a&pid_8002#7&1&0&0000#{x})", 0x093a, 0x8002},
        // A Bluetooth path names its identifiers otherwise: none read.
        {R"(\\?\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&0002046d_pid&b01a#9&1&0&0000#{x})", 0, 0},
        {R"(\\?\hid#vid_12g9&pid_3001#x)", 0, 0x3001},  // not four hexadecimal digits
        {R"(\\?\hid#vid_12)", 0, 0},                    // cut short
    };
    for (const Case& c : cases) {
        fake.collections.push_back(collection(c.path));
        fake.collections.back().flags = 2;
        // The number in the last bracket is the product's low hexadecimal digit in decimal, so
        // 0x300a gives USB(10). It lets the check below notice a place that was paired with the
        // wrong path.
        fake.collections.back().place =
            "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(" + std::to_string(c.pid % 16) + ")";
    }
    auto b = platform::winhid::make_backend(std::move(owned_));
    std::vector<platform::HidInterface> listed;
    ASSERT_TRUE(b->enumerate(listed));
    // Must hold before the loop, which uses one index for both the listing and the cases.
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(listed[i].path, cases[i].path);
        EXPECT_EQ(listed[i].vendor_id, cases[i].vid);
        EXPECT_EQ(listed[i].product_id, cases[i].pid);
        // Where the device sits, as the system says it.
        EXPECT_EQ(listed[i].place,
                  "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(" + std::to_string(cases[i].pid % 16) + ")");
        EXPECT_FALSE(listed[i].active());  // the system's flags as they are
    }
    // The log holds opens, closes and exchanges, so empty means that no device was touched.
    // front() is evaluated only when the check fails, and then there is an entry to show.
    EXPECT_TRUE(fake.calls.empty()) << fake.calls.front();
}

TEST_F(WindowsHidBackendTest, AListingTheSystemRefusesIsAFailureWithItsCode) {
    fake.list_error = 8;
    auto b = platform::winhid::make_backend(std::move(owned_));
    // Starts with an old entry, to show that a failed listing empties the caller's list and does
    // not leave earlier devices in it.
    std::vector<platform::HidInterface> listed{{"stale", 1, 2, 1, "1-1"}};
    EXPECT_FALSE(b->enumerate(listed));
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(b->last_error().code, 8);
    EXPECT_EQ(b->last_error().text, "system text 8\r\n");
}

TEST_F(WindowsHidBackendTest, ExchangesGoToTheCollectionWhoseFeatureReportsFit) {
    // At 2 bytes the touch screen's collection is too short for both reports below, so the backend
    // can pass over it by length alone.
    two_collections();
    const platform::hid_handle h =
        backend().open(kCol01);  // the first interface with the module's identifiers
    ASSERT_NE(h, platform::kInvalidHandle);
    // The handle keeps the path it was opened with, even though its exchanges go to the other
    // collection.
    EXPECT_EQ(backend().path_of(h), kCol01);
    // The caller wants 72 bytes but the fake accepts only 1024, so the backend has to ask for the
    // full length and hand back the first 72. Byte 71, 0xA0 + 71 = 231, shows that the copy
    // reaches the end of the caller's buffer.
    std::uint8_t header[72] = {3};
    ASSERT_TRUE(backend().get_feature(h, header, sizeof header)) << backend().last_error().text;
    EXPECT_EQ(header[0], 3);
    EXPECT_EQ(header[71], 0xA0 + 71);
    std::uint8_t command[64] = {10, 0x55};
    ASSERT_TRUE(backend().set_feature(h, command, sizeof command));
    // The touch screen's collection, 2 bytes long, is never asked.
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"get 3 " + kCol02, "set 10 " + kCol02}));
    // The set went padded to the collection's length.
    ASSERT_EQ(fake.last_set.size(), 1024u);
    // Bytes 0 to 63 are the caller's and bytes 64 to 1023 must be zero, so no leftovers from the
    // earlier get may reach the device.
    EXPECT_EQ(fake.last_set[1], 0x55);
    EXPECT_TRUE(
        std::all_of(fake.last_set.begin() + 64, fake.last_set.end(), [](std::uint8_t b) { return b == 0; }));
    backend().close(h);
    // Closing the one handle has to release the files of both collections.
    EXPECT_EQ(fake.open_files(), 0u);
}

TEST_F(WindowsHidBackendTest, ACollectionThatRefusesAReportPassesItToTheNextAndTheChoiceIsKept) {
    two_collections(/*touch_length=*/1024);  // long enough, but without the module's reports
    const platform::hid_handle h = backend().open(kCol01);
    ASSERT_NE(h, platform::kInvalidHandle);
    std::uint8_t header[72] = {3};
    ASSERT_TRUE(backend().get_feature(h, header, sizeof header)) << backend().last_error().text;
    ASSERT_TRUE(backend().get_feature(h, header, sizeof header));
    // The first get is refused with 87 on the first collection and succeeds on the second. The
    // second get goes straight there, which makes three exchanges and not four.
    EXPECT_EQ(exchanges(),
              (std::vector<std::string>{"get 3 " + kCol01, "get 3 " + kCol02, "get 3 " + kCol02}));
}

TEST_F(WindowsHidBackendTest, OnlyTheCollectionsOfTheSameDeviceAreTried) {
    two_collections(1024);
    // The second collection could answer report 3, and its path has the same identifiers. Only the
    // device string differs, and that must be enough to keep the backend away from it.
    fake.collections[1].device = R"(USB\VID_1209&PID_3001\5&99&0&3)";  // another module of the same kind
    const platform::hid_handle h = backend().open(kCol01);
    ASSERT_NE(h, platform::kInvalidHandle);
    std::uint8_t header[72] = {3};
    EXPECT_FALSE(backend().get_feature(h, header, sizeof header));
    // With no other collection to try, the refusal itself is what the caller gets, and it does not
    // count as a lost device.
    EXPECT_EQ(backend().last_error().code, 87);
    EXPECT_FALSE(backend().last_error().not_connected);
    EXPECT_EQ(exchanges(), std::vector<std::string>{"get 3 " + kCol01});
}

TEST_F(WindowsHidBackendTest, AReportLongerThanEveryCollectionSaysSoWithoutAskingTheSystem) {
    fake.collections = {collection(kCol01, kDevice)};
    // The 1024-byte block cannot fit into 65 bytes, so the backend makes up the error itself. It
    // uses code 87, as the system would, and adds both lengths to the text.
    fake.collections[0].feature_length = 65;
    const platform::hid_handle h = backend().open(kCol01);
    ASSERT_NE(h, platform::kInvalidHandle);
    std::uint8_t block[1024] = {4};
    EXPECT_FALSE(backend().set_feature(h, block, sizeof block));
    EXPECT_EQ(backend().last_error().code, 87);
    EXPECT_EQ(backend().last_error().text,
              "system text 87 (a report of 1024 bytes; the device's feature reports have at most 65)\r\n");
    EXPECT_TRUE(exchanges().empty());
}

TEST_F(WindowsHidBackendTest, ADeviceWithoutFeatureReportsDoesNotOpen) {
    fake.collections = {collection(kCol01, kDevice)};
    // The length can be asked only of an open file, so the backend has opened the collection by
    // the time it finds 0. It must close that file again before it reports the failure.
    fake.collections[0].feature_length = 0;
    EXPECT_EQ(backend().open(kCol01), platform::kInvalidHandle);
    EXPECT_EQ(backend().last_error().code, 50);
    EXPECT_EQ(fake.open_files(), 0u);
}

TEST_F(WindowsHidBackendTest, ACollectionTheSystemKeepsToItselfIsOpenedWithNoAccess) {
    struct Case {
        std::uint32_t read_write_error;
        std::uint32_t no_access_error;
        bool opens;
        std::int32_t error;
        std::vector<std::string> opens_tried;
    };
    const std::string p = kCol02;
    // Errors 5 and 32 lead to a second open with no access, while 2 ends the attempt at once. When
    // both opens fail, the caller sees the code of a refused open, here 5 for both.
    const Case cases[] = {
        {0, 0, true, 0, {"open rw " + p}},
        {5, 0, true, 0, {"open rw " + p, "open none " + p}},   // access denied: opened exclusively elsewhere
        {32, 0, true, 0, {"open rw " + p, "open none " + p}},  // sharing violation
        {5, 5, false, 5, {"open rw " + p, "open none " + p}},
        {2, 0, false, 2, {"open rw " + p}},  // not there: nothing else to try
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read_write_error);
        // A new fake for each row, so that the logs do not mix. The backend takes ownership below,
        // and the plain pointer may be used until that backend goes at the end of the round.
        FakeCalls* calls = new FakeCalls;
        calls->collections = {collection(p)};
        calls->collections[0].read_write_error = c.read_write_error;
        calls->collections[0].no_access_error = c.no_access_error;
        auto b = platform::winhid::make_backend(std::unique_ptr<platform::winhid::WindowsHidCalls>(calls));
        const platform::hid_handle h = b->open(p);
        EXPECT_EQ(h != platform::kInvalidHandle, c.opens);
        EXPECT_EQ(calls->calls, c.opens_tried);
        if (!c.opens) {
            EXPECT_EQ(b->last_error().code, c.error);
            continue;
        }
        // A file opened with no access must still be good for reading the identifiers and for
        // feature exchanges, so these checks run for both kinds of open.
        std::uint16_t vid = 0, pid = 0;
        EXPECT_TRUE(b->get_attributes(h, vid, pid));
        EXPECT_EQ(vid, 0x1209);
        std::uint8_t header[72] = {3};
        EXPECT_TRUE(b->get_feature(h, header, sizeof header));
    }
}

TEST_F(WindowsHidBackendTest, AShortAnswerIsAFailedExchange) {
    struct Case {
        std::uint8_t id;
        std::size_t transferred;  // as the system reports it
        bool ok;
    };
    // The count is compared with the 72 bytes the caller asked for, not with the collection's
    // 1024. For report 0 one is added first: 71 + 1 = 72 is enough, 70 + 1 = 71 is not.
    const Case cases[] = {
        {3, 72, true},  {3, 1024, true},  // the collection's whole length
        {3, 71, false}, {3, 1, false},
        {0, 71, true},  // without numbered reports the count leaves out byte 0
        {0, 70, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << " " << c.transferred);
        FakeCalls* calls = new FakeCalls;
        calls->collections = {collection(kCol02)};
        calls->collections[0].reports = {0, 3};
        calls->device = [&](const FakeCollection&, Feature, std::uint8_t* buffer, std::size_t, const auto&,
                            std::size_t& transferred, std::uint32_t&) {
            // The buffer is written even when the count is short. The caller's byte 1 can then
            // keep its 0x77 only if the backend reads into a buffer of its own and copies from it
            // after the count has passed.
            buffer[1] = 0x11;
            transferred = c.transferred;
            return true;
        };
        auto b = platform::winhid::make_backend(std::unique_ptr<platform::winhid::WindowsHidCalls>(calls));
        const platform::hid_handle h = b->open(kCol02);
        std::uint8_t report[72] = {c.id, 0x77};
        EXPECT_EQ(b->get_feature(h, report, sizeof report), c.ok);
        if (c.ok) {
            EXPECT_EQ(report[1], 0x11);
            continue;
        }
        EXPECT_EQ(report[1], 0x77) << "nothing of a short answer is passed on";
        EXPECT_EQ(b->last_error().code, 1117);
        EXPECT_FALSE(b->last_error().not_connected);
        // The text gives the corrected count, so report 0 with 70 transferred reads "71 of 72
        // bytes", while report 3 with 71 is shown as it is.
        const std::string expected =
            "system text 1117 (short read: " + std::to_string(c.id == 0 ? c.transferred + 1 : c.transferred) +
            " of 72 bytes)\r\n";
        EXPECT_EQ(b->last_error().text, expected);
    }
}

TEST_F(WindowsHidBackendTest, ADeviceGoneMidTransferIsNotConnectedAndNoOtherCollectionIsTried) {
    two_collections(1024);
    // The other collection has report 4 by default and would accept the block. If the backend
    // moved on after the loss, the log would show it.
    fake.collections[0].reports = {4};  // carries the module's block report too
    int blocks = 0;
    fake.device = [&](const FakeCollection&, Feature, std::uint8_t*, std::size_t, const auto&, std::size_t&,
                      std::uint32_t& error) {
        // Blocks 1 and 2 go through and the third fails with 1167, so the device is lost after the
        // backend has already settled on a collection.
        if (++blocks < 3) return true;
        error = 1167;
        return false;
    };
    const platform::hid_handle h = backend().open(kCol01);
    std::uint8_t block[1024] = {4};
    EXPECT_TRUE(backend().set_feature(h, block, sizeof block));
    EXPECT_TRUE(backend().set_feature(h, block, sizeof block));
    EXPECT_FALSE(backend().set_feature(h, block, sizeof block));
    EXPECT_EQ(backend().last_error().code, 1167);
    EXPECT_TRUE(backend().last_error().not_connected);
    EXPECT_EQ(exchanges(), std::vector<std::string>(3, "set 4 " + kCol01));
}

TEST_F(WindowsHidBackendTest, FailedAttributeReadsKeepTheSystemsCode) {
    // 1167 and 433 are to be reported as a device no longer connected, 31 as an ordinary failure.
    // In all three cases the code is passed on and the identifiers stay at 7.
    for (const std::uint32_t code : {1167u, 433u, 31u}) {
        SCOPED_TRACE(code);
        FakeCalls* calls = new FakeCalls;
        calls->collections = {collection(kCol02)};
        calls->collections[0].attributes_error = code;
        auto b = platform::winhid::make_backend(std::unique_ptr<platform::winhid::WindowsHidCalls>(calls));
        const platform::hid_handle h = b->open(kCol02);
        std::uint16_t vid = 7, pid = 7;
        EXPECT_FALSE(b->get_attributes(h, vid, pid));
        EXPECT_EQ(b->last_error().code, static_cast<std::int32_t>(code));
        EXPECT_EQ(b->last_error().not_connected, code != 31);
        EXPECT_EQ(vid, 7);
    }
}

TEST_F(WindowsHidBackendTest, AnAbortCancelsTheExchangeInProgressASafePointStopDoesNot) {
    two_collections(1024);
    fake.collections[0].reports = {3};
    // A device that does not answer: the exchange waits until it is cancelled,
    // or gives up after 50 polls. A stop request comes after the 5th.
    int stops = 0;
    fake.device = [&](const FakeCollection&, Feature, std::uint8_t*, std::size_t length,
                      const std::function<bool()>& cancel, std::size_t& transferred, std::uint32_t& error) {
        for (int poll = 1; poll <= 50; ++poll) {
            // The request arrives from inside the exchange, just before cancel() is asked in the
            // same poll. An abort therefore ends this loop at poll 5, while anything less lets it
            // run through all 50.
            if (poll == 5)
                for (int i = 0; i < stops; ++i) platform::request_stop();
            if (cancel()) {
                error = 995;
                return false;
            }
        }
        transferred = length;
        return true;
    };
    const platform::hid_handle h = backend().open(kCol01);
    std::uint8_t header[72] = {3};
    // The device function reads this variable by reference, so changing it here changes what the
    // next exchange meets. A single request stands for a stop at a safe point, and the exchange is
    // allowed to finish.
    stops = 1;
    EXPECT_TRUE(backend().get_feature(h, header, sizeof header));
    // Requests add up, so without this the single one from the first exchange would still count
    // during the second.
    platform::clear_stop();
    stops = 2;
    EXPECT_FALSE(backend().get_feature(h, header, sizeof header));
    EXPECT_EQ(backend().last_error().code, 995);
    // Being cancelled says nothing about the device, so the caller must not take it for unplugged.
    EXPECT_FALSE(backend().last_error().not_connected);
    // The cancelled exchange is not tried again on the other collection.
    EXPECT_EQ(exchanges(), std::vector<std::string>(2, "get 3 " + kCol01));
}

TEST_F(WindowsHidBackendTest, TheTransportFindsAndUsesTheModuleOnItsSecondCollection) {
    two_collections();
    // The transport's functions take no backend argument, so the one over the fake is installed
    // for this scope. It belongs to the fixture and outlives the scope.
    platform::ScopedHidBackend installed(backend());
    // Opened by identifiers, which both paths carry, so the touch screen's collection is met
    // first. The report must still be answered by the second: byte 63 is 0xA0 + 63 = 223.
    const kiv_handle h = kiv_open_dev(0x1209, 0x3001);
    ASSERT_NE(h, kInvalidHandle);
    std::uint8_t answer[64] = {10};
    EXPECT_TRUE(_get_feature(h, answer, sizeof answer));
    EXPECT_EQ(answer[63], 0xA0 + 63);
    kiv_close_dev(h);
    EXPECT_EQ(fake.open_files(), 0u);
}

}  // namespace
}  // namespace kiv
