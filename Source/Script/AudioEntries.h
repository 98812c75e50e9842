#pragma once
// The audio library's entries that a part and the demo call, named and shaped
// as in the audio binding. Until the binding is reachable through the render
// device, the shell (or a test) hands the table over here; no table: silence.
#include "Foundation/Types.h"

struct AudioEntries {
    i32   (*BASS_Stop)();
    u32   (*BASS_StreamCreateFile)(i32 mem, const void* file, u32 offset, u32 length, u32 flags);
    i32   (*BASS_StreamPlay)(u32 stream, i32 flush, u32 flags);
    void  (*BASS_StreamFree)(u32 stream);
    u32   (*BASS_MusicLoad)(i32 mem, const void* file, u32 offset, u32 length, u32 flags);
    i32   (*BASS_MusicPlay)(u32 music);
    void  (*BASS_MusicFree)(u32 music);
    i32   (*BASS_ChannelStop)(u32 channel);
    i32   (*BASS_ChannelSetAttributes)(u32 channel, i32 freq, i32 volume, i32 pan);
    u32   (*BASS_SampleLoad)(i32 mem, const void* file, u32 offset, u32 length, u32 max, u32 flags);
    u32   (*BASS_SamplePlay)(u32 sample);
    void  (*BASS_SampleFree)(u32 sample);
};

void                SetAudioEntries(const AudioEntries* entries);   // not owned; null: none
const AudioEntries* GetAudioEntries();
