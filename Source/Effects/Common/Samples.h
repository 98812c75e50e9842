#pragma once
// How an effect loads its sound: the whole file read through the file layer
// ("Cannot open file [%s]"), then handed to the audio library from memory as
// a 3D sample with voice management; a refused sample is fatal ("Unknown
// SoundSystem error."). The sample's distances are set once it is loaded.
#include "Foundation/SoundSample.h"
#include "Foundation/Types.h"

#include <string>
#include <vector>

class CSound;

struct SampleSettings {
    u32             playbacks = 1;           // at most this many channels at once
    bool            loop = false;
    f32             minDistance = 1.0f;      // full volume up to here
    f32             maxDistance = 40.0f;     // no further damping beyond here
};

// Fills data with the file, then sample with the loaded sample; without an
// audio binding (sound null) only the file is read and sample stays empty.
// The sample plays from data: data must outlive it.
void    LoadSample(CSound* sound, const std::string& file, const SampleSettings& settings, std::vector<u8>& data,
                   CSoundSample& sample);
