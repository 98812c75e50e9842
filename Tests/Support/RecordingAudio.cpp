#include "Support/RecordingAudio.h"

#include <sstream>

namespace {

CRecordingAudio* g_recorder = nullptr;

template <class... Args>
void Line(const char* name, Args... args)
{
    std::ostringstream out;
    out << name << "(";
    bool first = true;
    ((out << (first ? "" : ",") << args, first = false), ...);
    out << ")";
    if (g_recorder)
        g_recorder->Record(out.str());
}

} // namespace

CRecordingAudio::CRecordingAudio()
{
    g_recorder = this;
    entries.BASS_Stop = [] { Line("BASS_Stop"); return 1; };
    entries.BASS_StreamCreateFile = [](i32 mem, const void*, u32 offset, u32 length, u32 flags) {
        Line("BASS_StreamCreateFile", mem, offset, length, flags);
        return g_recorder ? g_recorder->streamHandle : 0u;
    };
    entries.BASS_StreamPlay = [](u32 stream, i32 flush, u32 flags) {
        Line("BASS_StreamPlay", stream, flush, flags);
        return 1;
    };
    entries.BASS_StreamFree = [](u32 stream) { Line("BASS_StreamFree", stream); };
    entries.BASS_MusicLoad = [](i32 mem, const void*, u32 offset, u32 length, u32 flags) {
        Line("BASS_MusicLoad", mem, offset, length, flags);
        return g_recorder ? g_recorder->musicHandle : 0u;
    };
    entries.BASS_MusicPlay = [](u32 music) { Line("BASS_MusicPlay", music); return 1; };
    entries.BASS_MusicFree = [](u32 music) { Line("BASS_MusicFree", music); };
    entries.BASS_ChannelStop = [](u32 channel) { Line("BASS_ChannelStop", channel); return 1; };
    entries.BASS_ChannelSetAttributes = [](u32 channel, i32 freq, i32 volume, i32 pan) {
        Line("BASS_ChannelSetAttributes", channel, freq, volume, pan);
        return 1;
    };
    entries.BASS_SampleLoad = [](i32 mem, const void*, u32 offset, u32 length, u32 max, u32 flags) {
        Line("BASS_SampleLoad", mem, offset, length, max, flags);
        return g_recorder ? g_recorder->sampleHandle : 0u;
    };
    entries.BASS_SamplePlay = [](u32 sample) {
        Line("BASS_SamplePlay", sample);
        return g_recorder ? g_recorder->channelHandle : 0u;
    };
    entries.BASS_SampleFree = [](u32 sample) { Line("BASS_SampleFree", sample); };
}

CRecordingAudio::~CRecordingAudio()
{
    if (g_recorder == this)
        g_recorder = nullptr;
}

std::vector<std::string> CRecordingAudio::Calls()
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

void CRecordingAudio::ClearCalls()
{
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
}

void CRecordingAudio::Record(const std::string& call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
}
