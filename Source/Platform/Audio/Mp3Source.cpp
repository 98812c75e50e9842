/*
 * Decodes an MPEG stream lying in memory to 16-bit frames through mpg123, which pulls its bytes by
 * way of ReadBytes and SeekBytes with the source object as its I/O handle. Open settles the rate
 * and channel count, measures the whole stream and rewinds it. Read then delivers frames until the
 * end is latched, and a successful Seek clears that latch.
 */
#include "Platform/Audio/Mp3Source.h"
#include <mpg123.h>
#include <algorithm>
#include <cstdio>
#include <mutex>

std::unique_ptr<CMp3Source> CMp3Source::Open(const std::uint8_t* data, std::size_t size, DWORD* error)
{
    // Runs mpg123_init a single time, even when several threads open their first streams together.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    *error = BASS_ERROR_FORMAT;
    if (!data || size == 0)
        return nullptr;
    std::unique_ptr<CMp3Source> source(new CMp3Source(data, size));
    int result = MPG123_OK;
    source->handle = mpg123_new(nullptr, &result);
    if (!source->handle) {
        *error = BASS_ERROR_MEM;
        return nullptr;
    }
    mpg123_handle* mh = source->handle;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Empties the list of allowed formats, then admits signed 16-bit alone at each rate mpg123
    // offers, because Read hands the output on as int16_t.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; i++)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    // The cleanup callback is null because the source object owns the mpg123 handle, not the other
    // way round.
    if (mpg123_replace_reader_handle(mh, &CMp3Source::ReadBytes, &CMp3Source::SeekBytes, nullptr) != MPG123_OK
        || mpg123_open_handle(mh, source.get()) != MPG123_OK)
        return nullptr;
    long frameRate = 0;
    int channelCount = 0, encoding = 0;
    // The scan walks all frames, so that mpg123_length below gives a counted length and not an
    // estimate.
    if (mpg123_getformat(mh, &frameRate, &channelCount, &encoding) != MPG123_OK
        || mpg123_scan(mh) != MPG123_OK)
        return nullptr;
    const off_t frames = mpg123_length(mh);
    if (frames <= 0 || frameRate <= 0 || channelCount < 1 || channelCount > 2)
        return nullptr;
    // Later frames must keep this format.
    mpg123_format_none(mh);
    mpg123_format(mh, frameRate, channelCount, MPG123_ENC_SIGNED_16);
    source->rate = std::uint32_t(frameRate);
    source->channels = std::uint32_t(channelCount);
    source->length = std::uint64_t(frames);
    if (mpg123_seek(mh, 0, SEEK_SET) < 0)
        return nullptr;
    *error = BASS_OK;
    return source;
}

CMp3Source::~CMp3Source()
{
    if (handle) {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
}

std::size_t CMp3Source::Read(std::int16_t* out, std::size_t frames)
{
    const std::size_t frameBytes = channels * sizeof(std::int16_t);
    std::size_t filled = 0;
    while (!ended && filled < frames) {
        std::size_t done = 0;
        const int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(out + filled * channels),
                                       (frames - filled) * frameBytes, &done);
        // mpg123 reports bytes: 4608 bytes of stereo at 4 per frame are 1152 frames. They are
        // counted before the result is looked at, so audio delivered together with an end or error
        // still reaches the caller.
        filled += done / frameBytes;
        if (result == MPG123_OK)
            continue;
        if (result != MPG123_NEED_MORE || done == 0)
            ended = true;    // the end, a damaged frame or a format change
    }
    return filled;
}

bool CMp3Source::Seek(std::uint64_t frame)
{
    if (frame > length || mpg123_seek(handle, off_t(frame), SEEK_SET) < 0)
        return false;
    ended = false;
    return true;
}

ssize_t CMp3Source::ReadBytes(void* self, void* buffer, std::size_t count)
{
    auto* source = static_cast<CMp3Source*>(self);
    // SeekBytes keeps cursor within size, so the subtraction cannot wrap; at the end n is 0, which
    // mpg123 takes as end of data.
    const std::size_t n = std::min(count, source->size - source->cursor);
    std::copy_n(source->data + source->cursor, n, static_cast<std::uint8_t*>(buffer));
    source->cursor += n;
    return ssize_t(n);
}

off_t CMp3Source::SeekBytes(void* self, off_t offset, int whence)
{
    auto* source = static_cast<CMp3Source*>(self);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    // With 1000 bytes, SEEK_END and an offset of -128 give 872. A target equal to size is accepted
    // and makes the next read return 0.
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(source->cursor) : off_t(source->size);
    const off_t target = base + offset;
    if (target < 0 || std::size_t(target) > source->size)
        return -1;
    source->cursor = std::size_t(target);
    return target;
}
