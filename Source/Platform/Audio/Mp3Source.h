#pragma once
// An MPEG audio stream decoded by mpg123 straight from the caller's memory,
// which must stay valid for the source's lifetime.
#include "Platform/Audio/AudioSource.h"
#include "Platform/Audio/Bass.h"
#include <memory>
#include <sys/types.h>

struct mpg123_handle_struct;

class CMp3Source : public CAudioSource {
public:
    // Null with *error set when no audio frame can be decoded from the data.
    static std::unique_ptr<CMp3Source> Open(const std::uint8_t* data, std::size_t size, DWORD* error);
                        ~CMp3Source() override;

    std::size_t         Read(std::int16_t* out, std::size_t frames) override;
    bool                Seek(std::uint64_t frame) override;
    std::uint64_t       GetLength() const override { return length; }
    std::uint32_t       GetRate() const override { return rate; }
    std::uint32_t       GetChannels() const override { return channels; }

private:
                        CMp3Source(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    static ssize_t      ReadBytes(void* self, void* buffer, std::size_t count);   // mpg123's reader
    static off_t        SeekBytes(void* self, off_t offset, int whence);

    const std::uint8_t* data;
    std::size_t         size;
    std::size_t         cursor = 0;          // bytes read so far
    mpg123_handle_struct* handle = nullptr;
    std::uint64_t       length = 0;
    std::uint32_t       rate = 0;
    std::uint32_t       channels = 0;
    bool                ended = false;       // a format change or a damaged frame ends the stream
};
