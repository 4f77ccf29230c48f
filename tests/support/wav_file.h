/*
 * Writes a canonical WAV file in one pass: the RIFF header, a 16-byte fmt chunk, then the samples
 * as one data chunk. Sizes come from the span beforehand, so nothing is patched afterwards.
 */
#pragma once
// Writes 16-bit PCM WAV files for tests and benchmarks.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace sc::test {

// `samples` are interleaved frames of `channels` samples each.
inline void writeWav16(const std::filesystem::path& path, std::span<const std::int16_t> samples, int rate,
                       int channels) {
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&f](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&f](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size_bytes());
    const auto frameBytes = static_cast<std::uint16_t>(2 * channels);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * frameBytes);
    u16(frameBytes);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
}

}  // namespace sc::test
