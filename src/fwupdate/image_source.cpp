/*
 * Gives the loaders one moving position over either a file or a byte buffer, which seeks, skips
 * and reads advance. Both sources refuse positions beyond what off_t can hold, so a buffer turns
 * down the same offsets a file would. Moving past the end succeeds; the shortage shows up later as
 * a short read.
 */
#include "fwupdate/image_source.hpp"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kiv {

namespace {
// The largest position fseeko can take.
constexpr std::uint64_t kMaxFileOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}  // namespace

bool FileImageSource::seek(std::uint64_t position) {
    if (!file_ || position > kMaxFileOffset) return false;
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool FileImageSource::skip(std::uint64_t count) {
    if (!file_) return false;
    off_t here = ftello(file_);
    // Subtracting from the limit, rather than adding to the position, keeps a huge count from
    // wrapping around.
    if (here < 0 || count > kMaxFileOffset - static_cast<std::uint64_t>(here)) return false;
    return fseeko(file_, static_cast<off_t>(count), SEEK_CUR) == 0;
}

std::size_t FileImageSource::read(std::uint8_t* out, std::size_t len) {
    if (!file_ || len == 0) return 0;
    return std::fread(out, 1, len, file_);
}

bool FileImageSource::size(std::uint64_t* out) {
    if (!file_) return false;
    off_t here = ftello(file_);
    if (here < 0 || fseeko(file_, 0, SEEK_END) != 0) return false;
    off_t end = ftello(file_);
    // The caller's position is put back even when ftello failed at the end.
    bool restored = fseeko(file_, here, SEEK_SET) == 0;
    if (end < 0 || !restored) return false;
    *out = static_cast<std::uint64_t>(end);
    return true;
}

bool MemoryImageSource::seek(std::uint64_t position) {
    if (position > kMaxFileOffset) return false;
    position_ = position;
    return true;
}

bool MemoryImageSource::skip(std::uint64_t count) {
    if (count > kMaxFileOffset - position_) return false;
    position_ += count;
    return true;
}

std::size_t MemoryImageSource::read(std::uint8_t* out, std::size_t len) {
    // Also keeps the subtraction below from wrapping: with 10 bytes, position 8 and len 4, 2 bytes
    // are copied.
    if (position_ >= bytes_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(len, bytes_.size() - position_);
    if (n) std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

bool MemoryImageSource::size(std::uint64_t* out) {
    *out = bytes_.size();
    return true;
}

}  // namespace kiv
