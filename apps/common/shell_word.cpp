#include "shell_word.hpp"

namespace kiv::app {

namespace {

#if defined(_WIN32)
// PowerShell takes U+2018 to U+201B for single quotes as well (UTF-8 E2 80 98 to 9B).
std::size_t quote_length(std::string_view text, std::size_t i) {
    if (text[i] == '\'') return 1;
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x9B)
        return 3;
    return 0;
}
// '@' and ',' start a splat or an array in PowerShell; '\' is the folder mark.
constexpr std::string_view kPlainMarks = "_./\\:+=-";
#else
// What a POSIX shell takes as it is (but a leading '=', which zsh expands).
constexpr std::string_view kPlainMarks = "_./:@%+=-,";
#endif

bool plain(std::string_view word) {
    if (word.empty() || word.front() == '=') return false;
    for (const char c : word) {
        const bool letter_or_digit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && kPlainMarks.find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

std::string shell_word(std::string_view word) {
    if (plain(word)) return std::string(word);
    std::string quoted = "'";
#if defined(_WIN32)
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t quote = quote_length(word, i);
        if (quote == 0) {
            quoted += word[i++];
            continue;
        }
        // Inside single quotes a quote mark is written twice.
        quoted.append(word.substr(i, quote)).append(word.substr(i, quote));
        i += quote;
    }
#else
    // A single quote ends the quoted part, comes escaped, and a new quoted part begins.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
#endif
    return quoted + "'";
}

}  // namespace kiv::app
