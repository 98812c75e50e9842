#pragma once
// The audio library's interface as the engine calls it: handles, flags, error
// codes, the records and one function-pointer type per entry. The engine never
// links the library; it resolves the entries by name from "bass.dll".
//
// 3D space is left-handed like the render device's world: +x right, +y up,
// +z ahead of a listener who faces +z.
#include "Platform/Kernel/Kernel.h"
#include <cstddef>

using HSTREAM  = DWORD;    // an MP3 stream
using HMUSIC   = DWORD;    // module music
using HSAMPLE  = DWORD;    // a loaded sample (not a channel)
using HCHANNEL = DWORD;    // one playback of a sample
using HSYNC    = DWORD;
// Streams, musics and sample playbacks are all channels for the BASS_Channel... entries.

// BASS_Init flags.
constexpr DWORD BASS_DEVICE_3D  = 4;
constexpr DWORD BASS_DEVICE_A3D = 8;      // hardware A3D: never present here
constexpr int   BASS_DEVICE_DEFAULT = -1;

// Sample, stream and music flags.
constexpr DWORD BASS_SAMPLE_LOOP = 4;
constexpr DWORD BASS_SAMPLE_3D   = 8;
constexpr DWORD BASS_SAMPLE_VAM  = 0x40;  // voice management: accepted, mixing is all in software
constexpr DWORD BASS_MUSIC_RAMP  = 1;     // volume ramping against clicks
constexpr DWORD BASS_MUSIC_3D    = 0x80;
constexpr DWORD BASS_STREAM_SEEKABLE = 0x20000;   // accepted: every stream seeks exactly

// "Leave unchanged" values of BASS_ChannelSetAttributes.
constexpr int BASS_KEEP_FREQUENCY = -1;   // 0 restores the channel's own rate
constexpr int BASS_KEEP_VOLUME    = -1;
constexpr int BASS_KEEP_PAN       = -101;
// BASS_ChannelSet3DAttributes and BASS_Set3DFactors: a negative value leaves the setting unchanged.

// BASS_ChannelIsActive results.
constexpr DWORD BASS_ACTIVE_STOPPED = 0;
constexpr DWORD BASS_ACTIVE_PLAYING = 1;
constexpr DWORD BASS_ACTIVE_PAUSED  = 3;  // the output is stopped (BASS_Stop)

// 3D modes.
constexpr int BASS_3DMODE_NORMAL   = 0;
constexpr int BASS_3DMODE_RELATIVE = 1;   // position relative to the listener
constexpr int BASS_3DMODE_OFF      = 2;   // heard at the listener, undamped

// Sync kinds.
constexpr DWORD BASS_SYNC_POS = 0;        // param: byte position
constexpr DWORD BASS_SYNC_END = 2;        // param unused; also at every loop

// Error codes (BASS_ErrorGetCode, kept per calling thread).
constexpr DWORD BASS_OK               = 0;
constexpr DWORD BASS_ERROR_MEM        = 1;
constexpr DWORD BASS_ERROR_FILEOPEN   = 2;    // not from memory: the library reads no files
constexpr DWORD BASS_ERROR_DRIVER     = 3;    // no output device could be opened
constexpr DWORD BASS_ERROR_HANDLE     = 5;    // 0, unknown or freed handle
constexpr DWORD BASS_ERROR_FORMAT     = 6;    // damaged, truncated or unsupported data
constexpr DWORD BASS_ERROR_POSITION   = 7;
constexpr DWORD BASS_ERROR_INIT       = 8;    // BASS_Init has not been called
constexpr DWORD BASS_ERROR_ALREADY    = 14;
constexpr DWORD BASS_ERROR_NOCHAN     = 18;   // all playbacks of the sample are in use
constexpr DWORD BASS_ERROR_ILLTYPE    = 19;
constexpr DWORD BASS_ERROR_ILLPARAM   = 20;
constexpr DWORD BASS_ERROR_NO3D       = 21;   // a 3D call on a channel without 3D
constexpr DWORD BASS_ERROR_DEVICE     = 23;
constexpr DWORD BASS_ERROR_NOTAVAIL   = 37;
constexpr DWORD BASS_ERROR_UNKNOWN    = 0xFFFFFFFF;

constexpr DWORD BASS_INVALID = 0xFFFFFFFF;    // failed length or position

struct BASS_3DVECTOR {
    float x, y, z;
};

// One sample's defaults for its new playbacks; every field is 32 bits wide.
struct BASS_SAMPLE {
    DWORD freq;           // Hz
    DWORD volume;         // 0..100
    int   pan;            // -100 (left) .. 100 (right)
    DWORD flags;          // BASS_SAMPLE_...; SetInfo changes only BASS_SAMPLE_LOOP
    DWORD length;         // bytes of 16-bit data; read-only
    DWORD max;            // simultaneous playbacks
    DWORD mode3d;         // BASS_3DMODE_...
    float mindist;        // full volume up to here
    float maxdist;        // no further damping beyond here
    DWORD iangle;         // inside cone, degrees 0..360
    DWORD oangle;         // outside cone, degrees 0..360
    DWORD outvol;         // 0..100 outside the cone
};
static_assert(sizeof(BASS_SAMPLE) == 48);
static_assert(offsetof(BASS_SAMPLE, mindist) == 7 * 4 && offsetof(BASS_SAMPLE, maxdist) == 8 * 4);

// Called on the library's mixing thread; it must not call BASS_Free.
using SYNCPROC = void (*)(HSYNC sync, DWORD channel, DWORD data, void* user);

// The entries, in the binding's table order. "mem" true: file points at length
// bytes in memory, read from offset; the memory must stay valid until the
// stream, music or sample is freed.
using PFN_BASS_Init               = BOOL (*)(int device, DWORD freq, DWORD flags, HWND window);
using PFN_BASS_Start              = BOOL (*)();
using PFN_BASS_Stop               = BOOL (*)();
using PFN_BASS_Free               = void (*)();
using PFN_BASS_StreamCreateFile   = HSTREAM (*)(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
using PFN_BASS_StreamPlay         = BOOL (*)(HSTREAM stream, BOOL flush, DWORD flags);   // flush: from the start
using PFN_BASS_StreamFree         = void (*)(HSTREAM stream);
using PFN_BASS_StreamGetLength    = DWORD (*)(DWORD channel);                           // bytes
using PFN_BASS_MusicLoad          = HMUSIC (*)(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
using PFN_BASS_MusicPlay          = BOOL (*)(HMUSIC music);
using PFN_BASS_MusicFree          = void (*)(HMUSIC music);
using PFN_BASS_ChannelIsActive    = DWORD (*)(DWORD channel);
using PFN_BASS_ChannelStop        = BOOL (*)(DWORD channel);
using PFN_BASS_ChannelSetPosition = BOOL (*)(DWORD channel, DWORD position);             // bytes
using PFN_BASS_ChannelGetPosition = DWORD (*)(DWORD channel);
using PFN_BASS_ChannelSetAttributes = BOOL (*)(DWORD channel, int freq, int volume, int pan);
using PFN_BASS_ChannelGetAttributes = BOOL (*)(DWORD channel, DWORD* freq, DWORD* volume, int* pan);
using PFN_BASS_ChannelSetSync     = HSYNC (*)(DWORD channel, DWORD type, DWORD param, SYNCPROC proc, void* user);
using PFN_BASS_ChannelRemoveSync  = BOOL (*)(DWORD channel, HSYNC sync);
using PFN_BASS_Set3DFactors       = BOOL (*)(float distf, float rollf, float doppf);
using PFN_BASS_Set3DPosition      = BOOL (*)(const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel,
                                             const BASS_3DVECTOR* front, const BASS_3DVECTOR* top);
using PFN_BASS_ChannelSet3DPosition = BOOL (*)(DWORD channel, const BASS_3DVECTOR* pos,
                                               const BASS_3DVECTOR* orient, const BASS_3DVECTOR* vel);
using PFN_BASS_ChannelSet3DAttributes = BOOL (*)(DWORD channel, int mode, float min, float max,
                                                 int iangle, int oangle, int outvol);
using PFN_BASS_SampleLoad         = HSAMPLE (*)(BOOL mem, const void* file, DWORD offset, DWORD length,
                                                DWORD max, DWORD flags);
using PFN_BASS_SamplePlay         = HCHANNEL (*)(HSAMPLE sample);
using PFN_BASS_SamplePlay3D       = HCHANNEL (*)(HSAMPLE sample, const BASS_3DVECTOR* pos,
                                                 const BASS_3DVECTOR* orient, const BASS_3DVECTOR* vel);
using PFN_BASS_SampleFree         = void (*)(HSAMPLE sample);
using PFN_BASS_SampleGetInfo      = BOOL (*)(HSAMPLE sample, BASS_SAMPLE* info);
using PFN_BASS_SampleSetInfo      = BOOL (*)(HSAMPLE sample, const BASS_SAMPLE* info);
using PFN_BASS_Apply3D            = void (*)();   // 3D changes take effect here
using PFN_BASS_ErrorGetCode       = DWORD (*)();
