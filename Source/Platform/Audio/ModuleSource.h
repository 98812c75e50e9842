#pragma once
// Module music (MOD, S3M, XM, IT and the rest) rendered by libopenmpt.
#include "Platform/Audio/AudioSource.h"
#include "Platform/Audio/Bass.h"
#include <memory>

struct openmpt_module;

class CModuleSource : public CAudioSource {
public:
    // libopenmpt keeps its own copy of the data. Null with *error set when the data is no module.
    static std::unique_ptr<CModuleSource> Open(const std::uint8_t* data, std::size_t size, std::uint32_t rate,
                                               bool ramping, DWORD* error);
                        ~CModuleSource() override;

    std::size_t         Read(std::int16_t* out, std::size_t frames) override;
    bool                Seek(std::uint64_t frame) override;
    std::uint64_t       GetLength() const override { return length; }
    std::uint32_t       GetRate() const override { return rate; }
    std::uint32_t       GetChannels() const override { return 2; }

private:
    explicit            CModuleSource(std::uint32_t rate) : rate(rate) {}

    openmpt_module*     module = nullptr;
    std::uint32_t       rate;
    std::uint64_t       length = 0;     // frames of one pass through the song
};
