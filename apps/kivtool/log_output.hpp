#pragma once
// Where kivtool sends the log: every message to stderr as it is logged (-v),
// into a file (--log), and into a transcript printed when a command fails, so
// the engineer sees why without running again.
#include <cstdio>
#include <string>
#include <string_view>

namespace kiv::tool {

// The log's CR LF line ends as a terminal and a text file expect them.
std::string unix_line_breaks(std::string_view text);

class LogOutput {
public:
    // Installs itself as the debug sink; `log_file` (owned by the caller) may be null.
    LogOutput(bool verbose, std::FILE* log_file);
    ~LogOutput();
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // Everything logged so far (its most recent part when very long), with LF line ends.
    const std::string& transcript() const { return transcript_; }

private:
    void write(std::string_view message);

    bool verbose_;
    std::FILE* log_file_;
    std::string transcript_;
};

}  // namespace kiv::tool
