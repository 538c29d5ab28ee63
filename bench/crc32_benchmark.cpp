// The module's CRC against zlib's crc32 on the same buffers. The two CRCs
// differ in their inversions, not in the work per byte, so their speeds compare
// directly; the firmware image loaders check every region with this CRC.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/crc32.hpp"

namespace {

const std::vector<std::uint8_t>& buffer(std::size_t size) {
    static std::vector<std::uint8_t> bytes;
    if (bytes.size() < size) {
        bytes.resize(size);
        std::mt19937 rng(42);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

void BM_calc_crc32(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto& bytes = buffer(size);
    for (auto _ : state) benchmark::DoNotOptimize(kiv::calc_crc32(bytes.data(), size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_zlib_crc32(benchmark::State& state) {
    const auto size = static_cast<uInt>(state.range(0));
    const auto& bytes = buffer(size);
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, bytes.data(), size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// A version-string record, a 64 KiB code chunk, a 16 MiB normal code.
BENCHMARK(BM_calc_crc32)->Arg(364)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(BM_zlib_crc32)->Arg(364)->Arg(64 << 10)->Arg(16 << 20);

}  // namespace
