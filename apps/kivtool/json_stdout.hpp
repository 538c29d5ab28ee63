#pragma once
// With --json standard output carries the document and nothing else: from
// construction on, whatever the program writes to stdout goes to stderr, and
// the document is written to the real standard output at the end.
#include <string>

namespace kiv::tool {

class JsonStdout {
public:
    JsonStdout();
    ~JsonStdout();
    JsonStdout(const JsonStdout&) = delete;
    JsonStdout& operator=(const JsonStdout&) = delete;

    // Writes `text` to the real standard output (once, at the end).
    void write_document(const std::string& text);

private:
    int saved_ = -1;  // the real standard output's descriptor
};

}  // namespace kiv::tool
