/*
 * Works on the descriptors beneath the C streams: the constructor saves descriptor 1 and points it
 * at stderr, write_document() writes to the saved one, and the destructor puts it back. Buffered
 * text is flushed before each switch, so that it lands where it was meant to go.
 */
#include "json_stdout.hpp"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define KIV_DUP _dup
#define KIV_DUP2 _dup2
#define KIV_WRITE(fd, data, size) _write(fd, data, static_cast<unsigned>(size))
#define KIV_CLOSE _close
#else
#include <unistd.h>
#define KIV_DUP dup
#define KIV_DUP2 dup2
#define KIV_WRITE(fd, data, size) write(fd, data, size)
#define KIV_CLOSE close
#endif

namespace kiv::tool {

JsonStdout::JsonStdout() {
    std::fflush(stdout);
    saved_ = KIV_DUP(1);
    if (saved_ >= 0) KIV_DUP2(2, 1);
}

JsonStdout::~JsonStdout() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    KIV_DUP2(saved_, 1);
    KIV_CLOSE(saved_);
}

void JsonStdout::write_document(const std::string& text) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int fd = saved_ >= 0 ? saved_ : 1;
    std::size_t done = 0;
    // One write may take only part of the text; the loop continues after the bytes already taken.
    while (done < text.size()) {
        const auto n = KIV_WRITE(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace kiv::tool

#undef KIV_DUP
#undef KIV_DUP2
#undef KIV_WRITE
#undef KIV_CLOSE
