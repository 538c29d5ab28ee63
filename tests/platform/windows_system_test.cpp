// Windows only: the waits of the native HID backend, the device names the
// output writer refuses, the programs' version resource and manifest, and
// the console they leave as they found it.
#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "kivtool_program_run.hpp"
#include "platform/console_output.hpp"
#include "platform/output_file.hpp"
#include "platform/windows_overlapped.hpp"
#include "platform/windows_text.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

// A named pipe whose client end is opened for overlapped I/O: a read on it
// waits until the server end writes.
class OverlappedPipe : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time from meeting on one pipe
        // name.
        const std::wstring name = L"\\\\.\\pipe\\kiv-overlapped-" + std::to_wstring(GetCurrentProcessId());
        server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1,
                                  64, 64, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        // A manual-reset event that starts unsignalled; the read below signals it when it ends.
        ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Nothing has been written yet, so the read has to stay pending; one that finished at once
        // would leave the tests nothing to wait for. The system writes to buffer and ov until the
        // read ends, which is why they are members of the fixture.
        ASSERT_FALSE(ReadFile(client, buffer, sizeof buffer, nullptr, &ov));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    void TearDown() override {
        // TearDown runs even when an assertion stopped SetUp halfway. A failed event is null and a
        // failed pipe or file is INVALID_HANDLE_VALUE, so both are checked.
        for (HANDLE h : {ov.hEvent, client, server})
            if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    HANDLE server = INVALID_HANDLE_VALUE;
    HANDLE client = INVALID_HANDLE_VALUE;
    OVERLAPPED ov{};
    char buffer[16] = {};
};

TEST_F(OverlappedPipe, AWaitEndsAbortedOnceItsCancelSaysSo) {
    int asked = 0;
    DWORD transferred = 7, error = 0;
    // The server end writes nothing in this test, so the wait can end only through its cancel
    // function. That says yes the third time, and it must not be asked a fourth.
    EXPECT_FALSE(platform::windows::finish_overlapped(
        client, ov, [&] { return ++asked == 3; }, transferred, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(asked, 3);
}

TEST_F(OverlappedPipe, AWaitThatIsNotCancelledEndsWithTheOperation) {
    OVERLAPPED write{};
    // The server end is overlapped too, so its write needs an OVERLAPPED and an event of its own;
    // ov belongs to the read in progress.
    write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    // A false result with ERROR_IO_PENDING is a write under way and not a failure. The call after
    // it waits until the write is done, so the event can then be closed.
    if (!WriteFile(server, "hello", 5, nullptr, &write)) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    ASSERT_TRUE(GetOverlappedResult(server, &write, &written, TRUE));
    CloseHandle(write.hEvent);
    DWORD transferred = 0, error = 0;
    EXPECT_TRUE(platform::windows::finish_overlapped(
        client, ov, [] { return false; }, transferred, error));
    // The count is what arrived, 5 bytes, and not the 16 that the read had room for.
    EXPECT_EQ(transferred, 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST(WindowsOutputFile, DeviceNamesAreRefusedAnyCaseAnyExtension) {
    test::ScratchDir dir("device-names");
    struct Case {
        const char* name;
        const char* device;  // null: an ordinary name
    };
    // What counts is the part before the first dot, without trailing spaces: "prn.tar.gz" is PRN
    // and "aux .ini" is AUX. It has to match in full, so "com10" and "nul_" are ordinary names, as
    // is "cam.nul", where the device name is only the extension.
    const Case cases[] = {
        {"CON", "CON"},        {"nul", "NUL"},    {"Nul.png", "NUL"},   {"aux .ini", "AUX"},
        {"prn.tar.gz", "PRN"}, {"com1", "COM1"},  {"LPT9.txt", "LPT9"}, {"CONSOLE.txt", nullptr},
        {"com10", nullptr},    {"lpt0", nullptr}, {"nul_", nullptr},    {"cam.nul", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = dir.path() / c.name;
        std::string error;
        const bool usable = platform::check_output_target(target, &error);
        EXPECT_EQ(usable, c.device == nullptr) << error;
        // Ordinary names are checked but not written, so the folder must still be empty after the
        // loop.
        if (c.device) {
            EXPECT_TRUE(error.ends_with(std::string(": it names the device ") + c.device)) << error;
            EXPECT_FALSE(platform::write_output_file(target, std::string_view("x"), &error));
        }
    }
    // Nothing was written, no temporary file left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // Nor are a named pipe and a device by its \\.\ name.
    const test::TestFifo pipe(dir.path(), "out");
    const std::pair<std::filesystem::path, std::string> special[] = {
        {pipe.path(), "it is a FIFO"},
        {L"\\\\.\\COM1", "it names the device COM1"},
        {L"\\\\.\\kiv-no-such-device", "it is a device"},
    };
    for (const auto& [target, why] : special) {
        std::string error;
        EXPECT_FALSE(platform::check_output_target(target, &error));
        EXPECT_TRUE(error.ends_with(": " + why)) << error;
    }
}

TEST(WindowsKivtool, RawImageIntoADeviceIsRefusedBeforeTheModuleIsAsked) {
    ASSERT_TRUE(test::program_built("kivtool"));
    test::ScratchDir dir("raw-image-device");
    for (const std::string args : {"--left CON", "--right nul.png"}) {
        SCOPED_TRACE(args);
        const auto r = test::run_program(dir, "kivtool", "--sim raw-image " + args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The message repeats the name as it was typed, so the second run shows "nul.png" and not
        // the bare device name.
        const std::string device = args.starts_with("--left") ? "CON" : "nul.png";
        EXPECT_TRUE(r.err.starts_with("No image captured: cannot write " + device + ": it names the device "))
            << r.err;
    }
}

TEST(WindowsKivtool, AReadOnlyImageFileIsRefusedAHiddenOneStaysHidden) {
    ASSERT_TRUE(test::program_built("kivtool"));
    test::ScratchDir dir("raw-image-attributes");
    const auto read_only = dir.write("ro.png", "old");
    const auto hidden = dir.write("hidden.png", "old");
    ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));

    auto r = test::run_program(dir, "kivtool", "--sim raw-image --left ro.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The refusal must come before the file is touched, which is why its old content is checked
    // next.
    EXPECT_TRUE(r.err.starts_with("No image captured: cannot write ro.png: Permission denied\n")) << r.err;
    EXPECT_EQ(test::read_text_file(read_only), "old");

    r = test::run_program(dir, "kivtool", "--sim raw-image --left hidden.png");
    EXPECT_EQ(r.status, 0) << r.err;
    // The content has been replaced by a PNG image, and the hidden attribute must have survived
    // that. The escape stops after 89 because P is not a hexadecimal digit.
    EXPECT_TRUE(test::read_text_file(hidden).starts_with("\x89PNG"));
    EXPECT_NE(GetFileAttributesW(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can be removed
}

// A string value of a program's version resource.
std::string version_value(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // Looks in a single language block, so a value stored under another one comes back as an empty
    // string, the same as a missing one.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The zero check also protects the subtraction below, where 0 - 1 would wrap to a huge length.
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
    // The length counts the closing null character, so "1.2" has length 4 and 3 characters are
    // kept. The value lies inside info, and the conversion returns a string of its own.
    return platform::windows::to_utf8(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
}

TEST(WindowsResources, TheProgramsCarryTheirVersionAndAManifestWithoutElevation) {
    for (const std::string program : {"kivtool", "kivimage"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(test::program_built(program));
        const std::wstring exe = (std::filesystem::absolute(KIV_BIN_DIR) / (program + ".exe")).wstring();
        // The size is 0 when the program has no version resource, which leaves the vector empty
        // for the check below.
        std::vector<char> info(GetFileVersionInfoSizeW(exe.c_str(), nullptr));
        ASSERT_FALSE(info.empty()) << "no version resource";
        ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
        EXPECT_EQ(version_value(info, L"ProductVersion"), KIV_PROJECT_VERSION);
        EXPECT_EQ(version_value(info, L"FileVersion"), KIV_PROJECT_VERSION);
        EXPECT_EQ(version_value(info, L"OriginalFilename"), program + ".exe");
        EXPECT_EQ(version_value(info, L"ProductName"), "kivtools");

        // Loaded as data, so none of the program's code runs and only its resources can be read.
        HMODULE image =
            LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(image, nullptr);
        HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
        ASSERT_NE(found, nullptr) << "no manifest";
        // The resource has no closing null, so its size is passed along. The text must be copied
        // before FreeLibrary, which takes away the memory it lies in.
        const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                                   SizeofResource(image, found));
        FreeLibrary(image);
        EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"),
                  std::string::npos)
            << manifest;
        // Matches from the end of the opening tag, so attributes such as a namespace do not
        // matter.
        EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
        EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
    }
}

TEST(WindowsConsoleOutput, NoEscapesIntoWhatIsNoConsole) {
    // NUL is a character device: the C runtime calls it a terminal.
    std::FILE* nul = _wfopen(L"NUL", L"w");
    ASSERT_NE(nul, nullptr);
    // Makes sure the trap is really there: a check that relied on _isatty alone would send escapes
    // into NUL.
    EXPECT_NE(_isatty(_fileno(nul)), 0);
    EXPECT_FALSE(platform::console_takes_escapes(nul));
    std::fclose(nul);
}

// The tests below need a console (the test program's own): Wine gives one
// to a program started from a terminal only. tests/CMakeLists.txt runs them
// a second time that way in the Windows build.
#define KIV_SKIP_WITHOUT_CONSOLE()                                                                    \
    do {                                                                                              \
        if (!test::has_console()) GTEST_SKIP() << "needs a console; Wine has one only in a terminal"; \
    } while (0)

TEST(WindowsConsole, EscapesOnlyWhereTheConsoleFollowsThem) {
    // The skip returns from the function it stands in, so it belongs directly in the test's body
    // and ahead of any change to the console.
    KIV_SKIP_WITHOUT_CONSOLE();
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(console, &mode));
    // As on Windows 7 and 8.1, which have no virtual terminal processing.
    ASSERT_TRUE(SetConsoleMode(console, mode & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING}));
    EXPECT_FALSE(platform::console_takes_escapes(stderr));
    // A console without this processing refuses the mode, and then only the first half of the test
    // applies.
    if (SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        EXPECT_TRUE(platform::console_takes_escapes(stderr));
    }
    // The console is shared with the tests that follow and with the terminal, so its first mode is
    // put back.
    SetConsoleMode(console, mode);
}

TEST(WindowsConsole, AProgramLeavesTheConsolesCodePageAsItFoundIt) {
    KIV_SKIP_WITHOUT_CONSOLE();
    ASSERT_TRUE(test::program_built("kivtool"));
    const UINT before = GetConsoleOutputCP();
    // The output code page belongs to the console and not to one process, so a change the program
    // leaves behind can be seen here. 850 is set first so that the check does not depend on the
    // page the terminal started with.
    ASSERT_TRUE(SetConsoleOutputCP(850));
    test::ScratchDir dir("console-code-page");
    const auto r = test::run_program(dir, "kivtool", "--sim reset");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(GetConsoleOutputCP(), 850u);
    SetConsoleOutputCP(before);
}

}  // namespace
}  // namespace kiv

#endif
