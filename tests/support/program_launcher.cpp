/*
 * Splits shell-style text into words and, on Windows, starts a program from such words without a
 * shell and ends it on demand. In start(), the words go through windows_command_line() into one
 * string for CreateProcessW, next to an environment block merged from this process's own and the
 * caller's changes. The process and job handles kept there are what wait(), stop() and the
 * destructor work on. Independently of any launched object, two console functions check for a
 * console and raise Ctrl+C on it.
 */
#include "program_launcher.hpp"

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>

#include "platform/windows_text.hpp"
#endif

namespace kiv::test {

// One pass, with quoted and bare pieces appended to the same word, so a"b c"d gives the single
// word ab cd. On an unclosed quote `words` keeps those finished before it.
bool split_shell_words(const std::string& text, std::vector<std::string>& words, bool backslash_escapes) {
    words.clear();
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        // Set before the quotes are looked at, so that '' yields an empty word while a run of
        // blanks yields none.
        in_word = true;
        // A backslash that is the last character has nothing to escape and stays as text.
        if (c == '\\' && backslash_escapes && i + 1 < text.size()) {
            word += text[++i];
        } else if (c == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string::npos) return false;
            word += text.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == text.size()) return false;
                if (text[i] == '"') break;
                // Inside double quotes a backslash escapes only these.
                if (text[i] == '\\' && backslash_escapes && i + 1 < text.size() &&
                    std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos)
                    ++i;
                // A backslash before any other character is kept along with it: "z\q" gives z\q.
                word += text[i];
            }
        } else {
            word += c;
        }
    }
    if (in_word) words.push_back(word);
    return true;
}

std::string windows_command_line(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += word;
            continue;
        }
        // Quoted: backslashes count only before a quote, where they are doubled.
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Before a quote, the run is doubled and one more backslash escapes the quote: two
            // backslashes and a quote become five and the quote. Before other characters the run
            // is written unchanged.
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // A run at the word's end stands before the closing quote, so it is doubled without the
        // extra one; otherwise the last backslash would escape that quote.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

#if defined(_WIN32)

namespace {

// The child can only use these as its standard handles if they are inheritable. Writing empties an
// existing file.
HANDLE inheritable_file(const std::filesystem::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's environment with `changes` made, as CreateProcessW takes it.
std::wstring environment_with(const std::vector<std::pair<std::string, std::string>>& changes) {
    // Names compare without regard to case on Windows.
    const auto less = [](const std::wstring& a, const std::wstring& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
            return std::towupper(x) < std::towupper(y);
        });
    };
    std::map<std::wstring, std::wstring, decltype(less)> vars(less);
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
            const std::wstring entry(p);
            const std::size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    // A change replaces an inherited variable whose name differs only in case, and the name's
    // inherited spelling stays.
    for (const auto& [name, value] : changes)
        vars[platform::windows::to_wide(name)] = platform::windows::to_wide(value);
    std::wstring out;
    for (const auto& [name, value] : vars) out += name + L"=" + value + L'\0';
    // The block ends with an empty string after the last entry's own terminator.
    out += L'\0';
    return out;
}

}  // namespace

// Closing the job handle also ends whatever the program left running in the job, even when the
// program itself has already ended.
LaunchedProgram::~LaunchedProgram() {
    if (process_ && wait(0) == -1) stop(-1);
    if (process_) CloseHandle(process_);
    if (job_) CloseHandle(job_);
}

bool LaunchedProgram::start(const Setup& setup, std::string& error) {
    const auto fail = [&](const std::string& what) {
        error = what + ": " + platform::windows::error_line(GetLastError());
        return false;
    };
    HANDLE in = inheritable_file("NUL", false);
    HANDLE out = inheritable_file(setup.out, true);
    HANDLE err = inheritable_file(setup.err, true);
    const auto close_files = [&] {
        for (HANDLE h : {in, out, err})
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    };
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        // Called before close_files(), since closing handles may change the error code it reads.
        const bool ok = fail("cannot create the output files in " + setup.dir.string());
        close_files();
        return ok;
    }
    // Made absolute against this process's folder, because the child runs in setup.dir. It is also
    // how CreateProcessW finds the program, as no separate application name is passed.
    std::vector<std::string> words{std::filesystem::absolute(setup.program).make_preferred().string()};
    words.insert(words.end(), setup.args.begin(), setup.args.end());
    std::wstring command = platform::windows::to_wide(windows_command_line(words));
    std::wstring environment = environment_with(setup.env);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so that nothing it starts escapes the time limit.
    // Wine now and then refuses a start with an internal error that a second attempt does not meet.
    BOOL created = FALSE;
    DWORD create_error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                 setup.dir.c_str(), &startup, &info);
        // Saved at once: Sleep and close_files() may overwrite it, and fail() reads it back
        // through SetLastError.
        create_error = GetLastError();
        if (created || create_error != ERROR_INTERNAL_ERROR) break;
        Sleep(200);
    }
    close_files();
    if (!created) {
        SetLastError(create_error);
        return fail("cannot start " + setup.program.string());
    }
    job_ = CreateJobObjectW(nullptr, nullptr);
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        // Without a job the program still runs, but stop() then reaches only the program itself.
        if (!AssignProcessToJobObject(job_, info.hProcess)) {
            CloseHandle(job_);
            job_ = nullptr;
        }
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
}

// Zero polls without blocking. The result is also -1 when nothing was started.
int LaunchedProgram::wait(int ms) {
    if (!process_) return -1;
    if (WaitForSingleObject(process_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<int>(code);
}

void LaunchedProgram::stop(int status) {
    if (job_) TerminateJobObject(job_, static_cast<UINT>(status));
    if (process_) {
        // Covers a program without a job. Termination is asynchronous, hence the wait of up to ten
        // seconds, so that a following wait() finds the program ended.
        TerminateProcess(process_, static_cast<UINT>(status));
        WaitForSingleObject(process_, 10000);
    }
}

// GetConsoleMode succeeds only on a console handle, so its success is the test and the mode is
// discarded.
bool has_console() {
    DWORD mode = 0;
    return GetConsoleWindow() != nullptr || GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) ||
           GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

namespace {
// TRUE marks the event as handled, which keeps the default handler from ending the process.
BOOL WINAPI ignore_break(DWORD) { return TRUE; }
}  // namespace

bool send_console_break(const std::string& signal) {
    // The event reaches every program on the console, this one too, on a
    // thread of its own and maybe after the call has returned: this process
    // takes it without ending from the first event on.
    static const bool ignoring = SetConsoleCtrlHandler(ignore_break, TRUE) != 0;
    (void)ignoring;
    (void)signal;
    // Group 0 addresses all processes sharing the console. Handler functions are not inherited, so
    // launched programs still react in their own way.
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

#endif

}  // namespace kiv::test
