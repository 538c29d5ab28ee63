#pragma once
// Character classes of plain ASCII, whatever the C library's locale says.

namespace kiv::codec {

inline bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace kiv::codec
