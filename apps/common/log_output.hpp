#pragma once
// Where both programs send the log besides the console's memo: every message
// to stderr as it is logged (-v), into a file (--log), and into a transcript
// that kivtool prints when a command fails, so the engineer sees why without
// running again. The counterpart of the debugger output.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kiv::app {

// The log's CR LF line ends as a terminal and a text file expect them.
std::string unix_line_breaks(std::string_view text);

class LogOutput {
public:
    // Installs itself as the debug sink.
    explicit LogOutput(bool verbose);
    ~LogOutput();
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // Writes every message to `path` as well (the file is started afresh);
    // false with *error set when it cannot be written.
    bool open_file(const std::filesystem::path& path, std::string* error);

    // Everything logged so far (its most recent part when very long), with LF line ends.
    const std::string& transcript() const { return transcript_; }

    // Every line the calling thread logs while the guard lives starts with
    // `prefix` (one module of several worked on at once); its lines are
    // written whole, so that the modules' lines do not mix.
    class LinePrefix {
    public:
        explicit LinePrefix(std::string prefix);
        ~LinePrefix();
        LinePrefix(const LinePrefix&) = delete;
        LinePrefix& operator=(const LinePrefix&) = delete;
    };

private:
    void write(std::string_view message);

    bool verbose_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_file_{nullptr, &std::fclose};
    std::string transcript_;
};

}  // namespace kiv::app
