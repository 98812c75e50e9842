/*
 * Loads a sound file into memory, makes a sample from those bytes and then sets its distances. The
 * old sample is dropped first, since data is replaced beneath it.
 */
#include "Effects/Common/Samples.h"

#include "Effects/Common/SoundFile.h"
#include "Foundation/Log.h"
#include "Foundation/Sound.h"

void LoadSample(CSound* sound, const std::string& file, const SampleSettings& settings, std::vector<u8>& data,
                CSoundSample& sample)
{
    sample.Reset();   // before the bytes it plays from change
    data = ReadSoundFile(file);
    const u32 size = u32(data.size());

    // Tested after the read, so a file that cannot be opened is reported even without sound.
    if (!sound)
        return;
    const u32 flags = BASS_SAMPLE_VAM | BASS_SAMPLE_3D | (settings.loop ? BASS_SAMPLE_LOOP : 0);
    sample.Reset(sound, sound->BASS_SampleLoad(TRUE, data.data(), 0, size, settings.playbacks, flags));
    if (!sample)
        Error("Unknown SoundSystem error.");
    // The current settings are read first so that writing them back changes only the two
    // distances.
    BASS_SAMPLE info{};
    sound->BASS_SampleGetInfo(sample.Get(), &info);
    info.mindist = settings.minDistance;
    info.maxdist = settings.maxDistance;
    sound->BASS_SampleSetInfo(sample.Get(), &info);
}
