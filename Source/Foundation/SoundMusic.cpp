/*
 * Stops the channel before freeing its music, then zeroes the handle so that a repeated Reset does
 * nothing.
 */
#include "Foundation/SoundMusic.h"

#include "Foundation/Sound.h"

void CSoundMusic::Reset()
{
    if (music && sound) {
        sound->BASS_ChannelStop(music);
        sound->BASS_MusicFree(music);
    }
    music = 0;
}

void CSoundMusic::Reset(CSound* newSound, u32 newMusic)
{
    Reset();
    sound = newSound;
    music = newMusic;
}
