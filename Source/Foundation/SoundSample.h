#pragma once
// A sample loaded into the audio binding, freed there exactly once: when
// reset, when another takes its place or when the owner goes. The channel it
// was last played on is stopped first. The binding must outlive the owner.
#include "Foundation/Types.h"

class CSound;

class CSoundSample {
public:
                    CSoundSample() = default;
                    ~CSoundSample() { Reset(); }

                    CSoundSample(const CSoundSample&) = delete;   // two owners would free it twice
    CSoundSample&   operator=(const CSoundSample&) = delete;

    void            Reset();
    void            Reset(CSound* sound, u32 sample);   // sample 0: holds nothing
    void            Playing(u32 channel);    // the channel to stop before the sample is freed

    u32             Get() const { return sample; }
    explicit        operator bool() const { return sample != 0; }

private:
    CSound*         sound = nullptr;             // not owned
    u32             sample = 0;
    u32             channel = 0;
    bool            playing = false;
};
