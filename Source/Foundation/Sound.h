#pragma once
// The audio binding: the audio library's entries, resolved by name from
// "bass.dll", which is read through the file layer and loaded from memory.
// It has no operations of its own; callers call the entries.
#include "Foundation/TimeBase.h"
#include "Platform/Audio/Bass.h"

class CSound : public CTimedObject {
public:
    struct EmptyTable {};
                    CSound();            // loads the library once per process, then fills the table
    explicit        CSound(EmptyTable);  // every entry null, for callers that fill it themselves
    virtual         ~CSound();           // releases nothing: the library stays loaded until exit

    PFN_BASS_Init                   BASS_Init = nullptr;
    PFN_BASS_Start                  BASS_Start = nullptr;
    PFN_BASS_Stop                   BASS_Stop = nullptr;
    PFN_BASS_Free                   BASS_Free = nullptr;
    PFN_BASS_StreamCreateFile       BASS_StreamCreateFile = nullptr;
    PFN_BASS_StreamPlay             BASS_StreamPlay = nullptr;
    PFN_BASS_StreamFree             BASS_StreamFree = nullptr;
    PFN_BASS_StreamGetLength        BASS_StreamGetLength = nullptr;
    PFN_BASS_MusicLoad              BASS_MusicLoad = nullptr;
    PFN_BASS_MusicPlay              BASS_MusicPlay = nullptr;
    PFN_BASS_MusicFree              BASS_MusicFree = nullptr;
    PFN_BASS_ChannelIsActive        BASS_ChannelIsActive = nullptr;
    PFN_BASS_ChannelStop            BASS_ChannelStop = nullptr;
    PFN_BASS_ChannelSetPosition     BASS_ChannelSetPosition = nullptr;
    PFN_BASS_ChannelGetPosition     BASS_ChannelGetPosition = nullptr;
    PFN_BASS_ChannelSetAttributes   BASS_ChannelSetAttributes = nullptr;
    PFN_BASS_ChannelGetAttributes   BASS_ChannelGetAttributes = nullptr;
    PFN_BASS_ChannelSetSync         BASS_ChannelSetSync = nullptr;
    PFN_BASS_ChannelRemoveSync      BASS_ChannelRemoveSync = nullptr;
    PFN_BASS_Set3DFactors           BASS_Set3DFactors = nullptr;
    PFN_BASS_Set3DPosition          BASS_Set3DPosition = nullptr;
    PFN_BASS_ChannelSet3DPosition   BASS_ChannelSet3DPosition = nullptr;
    PFN_BASS_ChannelSet3DAttributes BASS_ChannelSet3DAttributes = nullptr;
    PFN_BASS_SampleLoad             BASS_SampleLoad = nullptr;
    PFN_BASS_SamplePlay             BASS_SamplePlay = nullptr;
    PFN_BASS_SamplePlay3D           BASS_SamplePlay3D = nullptr;
    PFN_BASS_SampleFree             BASS_SampleFree = nullptr;
    PFN_BASS_SampleGetInfo          BASS_SampleGetInfo = nullptr;
    PFN_BASS_SampleSetInfo          BASS_SampleSetInfo = nullptr;
    PFN_BASS_Apply3D                BASS_Apply3D = nullptr;
    PFN_BASS_ErrorGetCode           BASS_ErrorGetCode = nullptr;
};
