/*
 * Plays a looped sample on a thread of its own: fade in, hold until signalled, fade out, free. The
 * playing thread and its controller share two flags under one mutex and condition variable. Signal
 * ends only the hold, while Finish cuts every wait short and joins.
 */
#include "Script/LoadingJingle.h"

#include "Foundation/Sound.h"

namespace {

constexpr u32 SAMPLE_FLAGS = 0x44;              // looped, voice-managed
constexpr i32 KEEP_FREQUENCY = -1;
constexpr i32 KEEP_PAN = -101;

std::atomic<i64> g_fadeStepMs{100};

void FadeStep(const CSound* audio, u32 channel, i32 volume)
{
    if (audio)
        audio->BASS_ChannelSetAttributes(channel, KEEP_FREQUENCY, volume, KEEP_PAN);
}

} // namespace

CLoadingJingle::~CLoadingJingle()
{
    Finish();
}

void CLoadingJingle::Signal()
{
    std::lock_guard<std::mutex> guard(lock);
    signalled = true;
    changed.notify_all();
}

bool CLoadingJingle::WaitSignal()
{
    std::unique_lock<std::mutex> guard(lock);
    // The flag is tested before sleeping, so a signal given during the fade-in is not lost.
    changed.wait(guard, [this] { return signalled || cancelled; });
    return !cancelled;
}

bool CLoadingJingle::Pause(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> guard(lock);
    // A signal also wakes this wait, but the predicate ignores it and the fade step runs its full
    // time.
    return !changed.wait_for(guard, duration, [this] { return cancelled; });
}

void CLoadingJingle::Finish()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        cancelled = true;
        changed.notify_all();
    }
    // The lock is released before joining, since the thread needs it to leave its waits; a thread
    // joining itself would never return.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void CLoadingJingle::Play(const CSound* audio, const void* data, u32 size)
{
    const std::chrono::milliseconds step(g_fadeStepMs.load());
    u32 sample = 0;
    u32 channel = 0;
    if (audio) {
        sample = audio->BASS_SampleLoad(1, data, 0, size, 1, SAMPLE_FLAGS);
        channel = audio->BASS_SamplePlay(sample);
    }
    bool going = true;
    for (i32 volume = 5; going && volume <= 100; volume += 5) {
        FadeStep(audio, channel, volume);
        going = Pause(step);
    }
    going = going && WaitSignal();
    // Ten steps from 90 to 0, about one second at 100 ms each; a cancel skips them but still stops
    // and frees the sample.
    for (i32 volume = 90; going && volume >= 0; volume -= 10) {
        FadeStep(audio, channel, volume);
        going = Pause(step);
    }
    if (audio) {
        audio->BASS_ChannelStop(channel);
        audio->BASS_SampleFree(sample);
    }
    MarkDone();
}

void CLoadingJingle::SetFadeStepForTest(std::chrono::milliseconds step)
{
    g_fadeStepMs = step.count();
}
