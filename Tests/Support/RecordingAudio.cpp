#include "Support/RecordingAudio.h"

#include <sstream>

namespace {

// The lambdas capture nothing, so they reach the recorder through this pointer.
CRecordingAudio* g_recorder = nullptr;

// Spaces separate the components, leaving commas to separate arguments in the log: "(1 0 0)".
std::string Text(const BASS_3DVECTOR* v)
{
    if (!v)
        return "null";
    std::ostringstream out;
    out << "(" << v->x << " " << v->y << " " << v->z << ")";
    return out.str();
}

// Arguments 5, 0 and 4 to BASS_StreamPlay give "BASS_StreamPlay(5,0,4)"; a call without arguments
// ends in "()".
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
    // The newest recorder receives the calls, even while an older one still exists.
    g_recorder = this;
    // What BASS_SampleGetInfo reports until BASS_SampleSetInfo replaces it.
    sampleInfo.freq = 44100;
    sampleInfo.volume = 100;
    sampleInfo.max = 1;
    entries.BASS_Init = [](int device, DWORD freq, DWORD flags, HWND) {
        Line("BASS_Init", device, freq, flags);
        if (!g_recorder)
            return 0;
        // Flags of 0 would pass any mask, so they have a switch of their own. Otherwise every
        // requested bit must be accepted: with initAccepts 5, flags 4 succeed and flags 6 fail.
        return flags == 0 ? int(g_recorder->initAcceptsNoFlags) : int((g_recorder->initAccepts & flags) == flags);
    };
    entries.BASS_Start = [] { Line("BASS_Start"); return 1; };
    entries.BASS_Stop = [] { Line("BASS_Stop"); return 1; };
    // The data pointer is left out of the log, as its value would differ between runs.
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
    entries.BASS_SampleLoad = [](i32 mem, const void* file, u32 offset, u32 length, u32 max, u32 flags) {
        Line("BASS_SampleLoad", mem, offset, length, max, flags);
        if (!g_recorder)
            return 0u;
        const u8* bytes = static_cast<const u8*>(file);
        // Keeps a copy of the bytes, so a test can inspect them after the caller frees its buffer;
        // a null pointer gives an empty copy.
        g_recorder->sampleData.assign(bytes, bytes + (bytes ? length : 0));
        return g_recorder->sampleHandle;
    };
    entries.BASS_SampleGetInfo = [](u32 sample, BASS_SAMPLE* info) {
        Line("BASS_SampleGetInfo", sample);
        if (g_recorder && info)
            *info = g_recorder->sampleInfo;
        return 1;
    };
    entries.BASS_SampleSetInfo = [](u32 sample, const BASS_SAMPLE* info) {
        // The log shows just the two distances, but the whole structure is kept and returned by
        // the next BASS_SampleGetInfo. Here info must not be null.
        Line("BASS_SampleSetInfo", sample, info->mindist, info->maxdist);
        if (g_recorder)
            g_recorder->sampleInfo = *info;
        return 1;
    };
    entries.BASS_SamplePlay3D = [](u32 sample, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                                   const BASS_3DVECTOR* vel) {
        Line("BASS_SamplePlay3D", sample, Text(pos), Text(orient), Text(vel));
        // The same channel handle as BASS_SamplePlay returns, so a test tells the two apart by the
        // log.
        return g_recorder ? g_recorder->channelHandle : 0u;
    };
    entries.BASS_Set3DPosition = [](const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel, const BASS_3DVECTOR* front,
                                    const BASS_3DVECTOR* top) {
        Line("BASS_Set3DPosition", Text(pos), Text(vel), Text(front), Text(top));
        return 1;
    };
    entries.BASS_ChannelSet3DPosition = [](u32 channel, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                                           const BASS_3DVECTOR* vel) {
        Line("BASS_ChannelSet3DPosition", channel, Text(pos), Text(orient), Text(vel));
        return 1;
    };
    entries.BASS_ChannelSet3DAttributes = [](u32 channel, int mode, float min, float max, int iangle, int oangle,
                                             int outvol) {
        Line("BASS_ChannelSet3DAttributes", channel, mode, min, max, iangle, oangle, outvol);
        return 1;
    };
    entries.BASS_Set3DFactors = [](float distf, float rollf, float doppf) {
        Line("BASS_Set3DFactors", distf, rollf, doppf);
        return 1;
    };
    entries.BASS_Apply3D = [] { Line("BASS_Apply3D"); };
    entries.BASS_SamplePlay = [](u32 sample) {
        Line("BASS_SamplePlay", sample);
        return g_recorder ? g_recorder->channelHandle : 0u;
    };
    entries.BASS_SampleFree = [](u32 sample) { Line("BASS_SampleFree", sample); };
}

CRecordingAudio::~CRecordingAudio()
{
    // An older recorder destroyed after a newer one was made must not disconnect the newer one.
    if (g_recorder == this)
        g_recorder = nullptr;
}

// Returns a copy made under the lock, so the caller can go through it while other threads go on
// recording.
std::vector<std::string> CRecordingAudio::Calls()
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

// Empties the log alone; handles, sample info and sample data keep their values.
void CRecordingAudio::ClearCalls()
{
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
}

// The text is finished before the lock is taken, and entries stand in the order in which their
// threads got the lock.
void CRecordingAudio::Record(const std::string& call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
}
