/*
 * Decodes a WAVE image held in memory into interleaved 16-bit values and plays them back by frame.
 * Parse walks the chunks, checks the format they describe and has ConvertValue narrow each stored
 * value. Each CSampleSource then reads the finished sample through its own cursor. Cursor, length
 * and read counts are in frames, while the vector counts single values, so positions are
 * multiplied by the channel count.
 */
#include "Platform/Audio/WaveSample.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint16_t WAVE_PCM        = 1;
constexpr std::uint16_t WAVE_FLOAT      = 3;
constexpr std::uint16_t WAVE_EXTENSIBLE = 0xFFFE;

std::uint32_t ReadU32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t ReadU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

std::int16_t ConvertValue(const std::uint8_t* p, std::uint16_t format, std::uint16_t bits)
{
    if (format == WAVE_FLOAT) {
        float value;
        std::memcpy(&value, p, 4);
        // Only NaN differs from itself. It would pass through clamp unchanged, and converting it
        // to an integer is undefined.
        if (!(value == value))
            return 0;
        return std::int16_t(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    }
    switch (bits) {
    // 8-bit values are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    case 8:  return std::int16_t((p[0] - 128) << 8);
    case 16: return std::int16_t(ReadU16(p));
    // Wider integers keep their top two bytes; the lower ones are dropped without rounding.
    case 24: return std::int16_t(p[1] | p[2] << 8);
    default: return std::int16_t(p[2] | p[3] << 8);
    }
}

} // namespace

std::shared_ptr<const CWaveSample> CWaveSample::Parse(const std::uint8_t* data, std::size_t size, DWORD* error)
{
    *error = BASS_ERROR_FORMAT;
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return nullptr;

    std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t at = 12;
    while (size - at >= 8) {
        const std::uint8_t* chunk = data + at;
        const std::size_t length = ReadU32(chunk + 4);
        if (length > size - at - 8)
            return nullptr;      // a chunk that runs past the end: truncated
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
            format = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            rate = ReadU32(chunk + 12);
            blockAlign = ReadU16(chunk + 20);
            bits = ReadU16(chunk + 22);
            // The extensible form keeps the real format code in the first two bytes of its
            // sub-format field, 24 bytes into the chunk body.
            if (format == WAVE_EXTENSIBLE && length >= 26)
                format = ReadU16(chunk + 32);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            sampleBytes = length;
        }
        // Chunks are padded to even length, so a length of 5 advances 14 bytes. If the last pad
        // byte is absent, at passes size and the loop must stop before size - at wraps.
        at += 8 + length + (length & 1);
        if (at > size)
            break;
    }

    const bool knownFormat = (format == WAVE_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
                          || (format == WAVE_FLOAT && bits == 32);
    // The blockAlign test also keeps the divisor below from being zero.
    if (!samples || !knownFormat || channels < 1 || channels > 2 || rate < 100 || rate > 192000
        || blockAlign != channels * bits / 8)
        return nullptr;

    auto sample = std::make_shared<CWaveSample>();
    sample->rate = rate;
    sample->channels = channels;
    // A partial last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
    const std::size_t frameCount = sampleBytes / blockAlign;
    if (frameCount == 0)
        return nullptr;
    sample->frames.resize(frameCount * channels);
    const std::size_t step = bits / 8;
    for (std::size_t i = 0; i < sample->frames.size(); i++)
        sample->frames[i] = ConvertValue(samples + i * step, format, bits);
    *error = BASS_OK;
    return sample;
}

std::size_t CSampleSource::Read(std::int16_t* out, std::size_t count)
{
    const std::uint64_t length = GetLength();
    // With 100 frames and the cursor at 90, a request for 32 yields 10; at the end it yields 0.
    const std::size_t frames = std::size_t(std::min<std::uint64_t>(count, length - std::min(cursor, length)));
    std::copy_n(sample->frames.data() + cursor * sample->channels, frames * sample->channels, out);
    cursor += frames;
    return frames;
}

bool CSampleSource::Seek(std::uint64_t frame)
{
    // Seeking to the length itself is allowed, and the next Read then returns 0.
    if (frame > GetLength())
        return false;
    cursor = frame;
    return true;
}
