#pragma once
// One channel on the output: an OpenAL source fed with a short queue of
// buffers from a CAudioSource. A 3D voice is mono and placed in space; any
// other voice is stereo, panned here and sent straight to the speakers.
// Every call is made under the library's lock with its context current.
#include "Platform/Audio/AudioSource.h"
#include "Platform/Audio/Bass.h"
#include <AL/al.h>
#include <array>
#include <deque>
#include <memory>
#include <vector>

// The 3D values of a voice; pushed to the output by Apply3D.
struct Voice3D {
    int             mode = BASS_3DMODE_NORMAL;
    float           minDistance = 1.0f;
    float           maxDistance = 10000.0f;
    int             insideAngle = 360;
    int             outsideAngle = 360;
    int             outsideVolume = 100;
    BASS_3DVECTOR   position{};
    BASS_3DVECTOR   orientation{};       // (0, 0, 0): all directions alike
    BASS_3DVECTOR   velocity{};
};

// A stretch of the source that the output has finished playing.
struct PlayedSpan {
    std::uint64_t   start;              // frames
    std::uint64_t   frames;
    bool            reachedEnd;         // the source's end (or loop point) follows it
};

class CVoice {
public:
                    CVoice(std::unique_ptr<CAudioSource> source, bool is3D);
                    ~CVoice();
    bool            IsValid() const { return buffers[0] != 0; }   // false: the output had no buffers left

    bool            Play(bool fromStart, float rolloff);   // false: the output has no source left
    void            Stop();                                 // keeps the position
    bool            IsPlaying() const { return playing; }
    void            SetLoop(bool value) { loop = value; }
    bool            SetPosition(std::uint64_t frame, float rolloff);
    std::uint64_t   GetPosition() const;                    // frames
    std::uint64_t   GetLength() const { return source->GetLength(); }
    std::uint32_t   GetFrameBytes() const { return source->GetChannels() * sizeof(std::int16_t); }
    std::uint32_t   GetNativeRate() const { return source->GetRate(); }

    void            SetFrequency(std::uint32_t hz);        // 0: the source's own rate
    void            SetVolume(int value);                   // 0..100
    void            SetPan(int value);                      // -100..100
    std::uint32_t   GetFrequency() const { return frequency ? frequency : GetNativeRate(); }
    int             GetVolume() const { return volume; }
    int             GetPan() const { return pan; }

    bool            Is3D() const { return is3D; }
    Voice3D&        Get3D() { return spatial; }
    void            Apply3D(float rolloff);

    // From the mixer thread: collects finished spans, refills the queue and
    // notices the end of playback.
    void            Update(std::vector<PlayedSpan>& finished);

private:
    struct Queued {
        PlayedSpan  span;
        ALuint      buffer;
    };
    static constexpr std::size_t BUFFER_FRAMES = 1024;
    static constexpr std::size_t BUFFER_COUNT = 4;

    void            FillQueue();
    std::size_t     ReadFrames();                           // into decoded, up to BUFFER_FRAMES
    void            ConvertAndUpload(ALuint buffer, std::size_t frames);
    void            MarkEnd();
    void            ApplySettings(float rolloff);
    void            ReleaseSource();

    std::unique_ptr<CAudioSource> source;
    const bool      is3D;
    bool            loop = false;
    bool            playing = false;
    bool            drained = false;        // the source gave its last frame (no loop)
    bool            endPending = false;     // the end was reached with nothing left in the queue
    std::uint64_t   decodePosition = 0;     // frames handed to the queue
    std::uint64_t   resumePosition = 0;     // where Play(false) continues
    std::uint32_t   frequency = 0;
    int             volume = 100;
    int             pan = 0;
    Voice3D         spatial;
    ALuint          alSource = 0;           // only while playing: the output has few
    std::array<ALuint, BUFFER_COUNT> buffers{};
    std::vector<ALuint> freeBuffers;
    std::deque<Queued> queue;               // oldest first
    std::vector<std::int16_t> decoded;
    std::vector<std::int16_t> converted;
};
