/*
 * Stops the noted channel before freeing the sample, then clears the state so that a repeated
 * Reset does nothing.
 */
#include "Foundation/SoundSample.h"

#include "Foundation/Sound.h"

void CSoundSample::Reset()
{
    if (sample && sound) {
        if (playing)
            sound->BASS_ChannelStop(channel);
        sound->BASS_SampleFree(sample);
    }
    sample = 0;
    channel = 0;
    playing = false;
}

void CSoundSample::Reset(CSound* newSound, u32 newSample)
{
    Reset();
    sound = newSound;
    sample = newSample;
}

// A later call replaces the channel noted before.
void CSoundSample::Playing(u32 newChannel)
{
    channel = newChannel;
    playing = true;
}
