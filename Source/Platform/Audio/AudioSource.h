#pragma once
// What a channel plays: 16-bit frames pulled from a decoder or a loaded sample.
#include <cstddef>
#include <cstdint>

class CAudioSource {
public:
    virtual             ~CAudioSource() = default;

    // Interleaved frames into out (room for frames * GetChannels() values); fewer at the end, 0 after it.
    virtual std::size_t Read(std::int16_t* out, std::size_t frames) = 0;
    virtual bool        Seek(std::uint64_t frame) = 0;
    virtual std::uint64_t GetLength() const = 0;    // frames
    virtual std::uint32_t GetRate() const = 0;
    virtual std::uint32_t GetChannels() const = 0;  // 1 or 2
};
