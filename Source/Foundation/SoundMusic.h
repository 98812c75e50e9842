#pragma once
// Module music loaded into the audio binding, stopped and freed there exactly
// once: when reset, when another takes its place or when the owner goes. The
// binding must outlive the owner.
#include "Foundation/Types.h"

class CSound;

class CSoundMusic {
public:
                    CSoundMusic() = default;
                    ~CSoundMusic() { Reset(); }

                    CSoundMusic(const CSoundMusic&) = delete;     // two owners would free it twice
    CSoundMusic&    operator=(const CSoundMusic&) = delete;

    void            Reset();
    void            Reset(CSound* sound, u32 music);   // music 0: holds nothing

    u32             Get() const { return music; }
    explicit        operator bool() const { return music != 0; }

private:
    CSound*         sound = nullptr;             // not owned
    u32             music = 0;                   // also its channel
};
