#pragma once
// Where an image file's bytes come from: an open FILE* (the operator's file,
// the flash builder file) or a byte buffer (tests, fuzzers). The loaders see
// only this interface, so every check runs the same on both.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace kiv {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Moves to the absolute byte `position`; like a file, a position past the end is allowed.
    virtual bool seek(std::uint64_t position) = 0;
    // Moves forward by `count` bytes from the current position.
    virtual bool skip(std::uint64_t count) = 0;
    // Reads up to `len` bytes at the current position and advances; returns how many were read.
    virtual std::size_t read(std::uint8_t* out, std::size_t len) = 0;
    // The total size in bytes; false when it cannot be determined.
    virtual bool size(std::uint64_t* out) = 0;
};

// Reads an open file; the file stays owned (and open) by the caller.
class FileImageSource final : public ImageSource {
public:
    explicit FileImageSource(std::FILE* file) : file_(file) {}
    bool seek(std::uint64_t position) override;
    bool skip(std::uint64_t count) override;
    std::size_t read(std::uint8_t* out, std::size_t len) override;
    bool size(std::uint64_t* out) override;

private:
    std::FILE* file_;
};

// Reads a byte buffer that outlives the source.
class MemoryImageSource final : public ImageSource {
public:
    explicit MemoryImageSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool seek(std::uint64_t position) override;
    bool skip(std::uint64_t count) override;
    std::size_t read(std::uint8_t* out, std::size_t len) override;
    bool size(std::uint64_t* out) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace kiv
