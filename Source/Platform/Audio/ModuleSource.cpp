/*
 * Renders a module song held in memory as 16-bit stereo at a rate the caller picks, so length,
 * seek positions and frames read all count in that rate. Open returns an object only once the
 * module has loaded and shown a positive duration, which is why Read and Seek use the handle
 * unchecked.
 */
#include "Platform/Audio/ModuleSource.h"
#include <libopenmpt/libopenmpt.h>

std::unique_ptr<CModuleSource> CModuleSource::Open(const std::uint8_t* data, std::size_t size, std::uint32_t rate,
                                                   bool ramping, DWORD* error)
{
    *error = BASS_ERROR_FORMAT;
    if (!data || size == 0)
        return nullptr;
    std::unique_ptr<CModuleSource> source(new CModuleSource(rate));
    int failure = 0;
    source->module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                                        openmpt_error_func_store, &failure, nullptr, nullptr,
                                                        nullptr);
    if (!source->module)
        return nullptr;
    const double seconds = openmpt_module_get_duration_seconds(source->module);
    if (!(seconds > 0.0) || openmpt_module_get_num_orders(source->module) <= 0)
        return nullptr;
    openmpt_module_set_repeat_count(source->module, 0);
    // -1 keeps libopenmpt's default ramping strength, 0 switches ramping off.
    openmpt_module_set_render_param(source->module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, ramping ? -1 : 0);
    // The fraction is cut: 10.00001 s at 44100 Hz is 441000.441, kept as 441000.
    source->length = std::uint64_t(seconds * rate);
    *error = BASS_OK;
    return source;
}

CModuleSource::~CModuleSource()
{
    // Null when Open drops a source whose module did not load.
    if (module)
        openmpt_module_destroy(module);
}

std::size_t CModuleSource::Read(std::int16_t* out, std::size_t frames)
{
    return openmpt_module_read_interleaved_stereo(module, std::int32_t(rate), frames, out);
}

bool CModuleSource::Seek(std::uint64_t frame)
{
    if (frame > length)
        return false;
    openmpt_module_set_position_seconds(module, double(frame) / rate);
    return true;
}
