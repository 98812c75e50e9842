/*
 * Fills the entries of the audio binding with lambdas that log their arguments and give fixed
 * answers. The lambdas capture nothing and find their object through g_sound, which the
 * constructor sets and the destructor clears. A load or play entry therefore returns the handle
 * held by the current object, or 0 when there is none. Sample info and sample bytes are kept in
 * the object so a test can read them back.
 */
#include "Support/RecordingSound.h"

#include <sstream>

namespace {

// The object that records now. The one constructed last takes over, even for calls made through an
// older object's entries.
CRecordingSound* g_sound = nullptr;

// Parts are separated by blanks, so (1 0 2) still reads as one argument among the commas of a
// line. Null is spelt out because leaving out a vector is a case of its own.
std::string Text(const BASS_3DVECTOR* v)
{
    if (!v)
        return "null";
    std::ostringstream out;
    out << "(" << v->x << " " << v->y << " " << v->z << ")";
    return out.str();
}

// Appends the line itself and drops it when no object is alive. There is no lock, so the entries
// must not be called from several threads at once.
template <class... Args>
void Line(const char* name, Args... args)
{
    std::ostringstream out;
    out << name << "(";
    bool first = true;
    ((out << (first ? "" : ",") << args, first = false), ...);
    out << ")";
    if (g_sound)
        g_sound->calls.push_back(out.str());
}

} // namespace

CRecordingSound::CRecordingSound()
    : CSound(EmptyTable{})
{
    // Set before the entries are filled, so the first call through them already has an object.
    g_sound = this;
    // Starting values for code that reads the info, changes a few fields and writes it back.
    sampleInfo.freq = 44100;
    sampleInfo.volume = 100;
    sampleInfo.max = 1;
    BASS_SampleLoad = [](BOOL mem, const void* file, DWORD offset, DWORD length, DWORD max, DWORD flags) -> HSAMPLE {
        Line("BASS_SampleLoad", mem, offset, length, max, flags);
        if (!g_sound)
            return 0;
        const u8* bytes = static_cast<const u8*>(file);
        // Copies length bytes from the start of file; offset is only logged. This happens even
        // when sampleHandle is 0, so a refused load can still be examined.
        g_sound->lastSampleData.assign(bytes, bytes + length);
        return g_sound->sampleHandle;
    };
    BASS_SampleGetInfo = [](HSAMPLE sample, BASS_SAMPLE* info) -> BOOL {
        Line("BASS_SampleGetInfo", sample);
        if (g_sound && info)
            *info = g_sound->sampleInfo;
        return 1;
    };
    BASS_SampleSetInfo = [](HSAMPLE sample, const BASS_SAMPLE* info) -> BOOL {
        // Reads info before anything else, so it must not be null; only the two distances go into
        // the log, and the rest is found in sampleInfo.
        Line("BASS_SampleSetInfo", sample, info->mindist, info->maxdist);
        if (g_sound)
            g_sound->sampleInfo = *info;
        return 1;
    };
    BASS_SamplePlay3D = [](HSAMPLE sample, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                           const BASS_3DVECTOR* vel) -> HCHANNEL {
        Line("BASS_SamplePlay3D", sample, Text(pos), Text(orient), Text(vel));
        // Both play entries return the same handle, so several playing sounds share one channel
        // number.
        return g_sound ? g_sound->channelHandle : 0;
    };
    BASS_SamplePlay = [](HSAMPLE sample) -> HCHANNEL {
        Line("BASS_SamplePlay", sample);
        return g_sound ? g_sound->channelHandle : 0;
    };
    BASS_SampleFree = [](HSAMPLE sample) { Line("BASS_SampleFree", sample); };
    BASS_ChannelStop = [](DWORD channel) -> BOOL { Line("BASS_ChannelStop", channel); return 1; };
    BASS_ChannelSetAttributes = [](DWORD channel, int freq, int volume, int pan) -> BOOL {
        Line("BASS_ChannelSetAttributes", channel, freq, volume, pan);
        return 1;
    };
    BASS_Set3DPosition = [](const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel, const BASS_3DVECTOR* front,
                            const BASS_3DVECTOR* top) -> BOOL {
        Line("BASS_Set3DPosition", Text(pos), Text(vel), Text(front), Text(top));
        return 1;
    };
    BASS_ChannelSet3DPosition = [](DWORD channel, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                                   const BASS_3DVECTOR* vel) -> BOOL {
        Line("BASS_ChannelSet3DPosition", channel, Text(pos), Text(orient), Text(vel));
        return 1;
    };
    BASS_ChannelSet3DAttributes = [](DWORD channel, int mode, float min, float max, int iangle, int oangle,
                                     int outvol) -> BOOL {
        Line("BASS_ChannelSet3DAttributes", channel, mode, min, max, iangle, oangle, outvol);
        return 1;
    };
    BASS_Set3DFactors = [](float distf, float rollf, float doppf) -> BOOL {
        Line("BASS_Set3DFactors", distf, rollf, doppf);
        return 1;
    };
    BASS_Apply3D = [] { Line("BASS_Apply3D"); };
    // The data pointer is left out of the log because its value changes between runs.
    BASS_MusicLoad = [](BOOL mem, const void*, DWORD offset, DWORD length, DWORD flags) -> HMUSIC {
        Line("BASS_MusicLoad", mem, offset, length, flags);
        return g_sound ? g_sound->musicHandle : 0;
    };
    BASS_MusicPlay = [](HMUSIC music) -> BOOL { Line("BASS_MusicPlay", music); return 1; };
    BASS_MusicFree = [](HMUSIC music) { Line("BASS_MusicFree", music); };
}

CRecordingSound::~CRecordingSound()
{
    // If a newer object has taken over, destroying the older one must not stop the newer one's
    // recording.
    if (g_sound == this)
        g_sound = nullptr;
}

size_t CRecordingSound::Count(const std::string& prefix) const
{
    size_t count = 0;
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            ++count;
    return count;
}
