#pragma once
// The next-load jingle's thread with the manual-reset event that the next part
// signals. The part that started the thread ends it; a cancel wakes every wait.
#include "Foundation/Types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CSound;

class CLoadingJingle {
public:
                    CLoadingJingle() = default;
                    ~CLoadingJingle();           // Finish
                    CLoadingJingle(const CLoadingJingle&) = delete;
    CLoadingJingle& operator=(const CLoadingJingle&) = delete;

    template <class Body>
    void            Start(Body body) { running = true; thread = std::thread(body); }
    void            Signal();                    // set, never reset
    bool            WaitSignal();                // false when cancelled
    bool            Pause(std::chrono::milliseconds duration);   // false when cancelled
    void            MarkDone() { running = false; }
    bool            IsRunning() const { return running; }
    void            Finish();                    // cancel and join; again: nothing

    // The thread's body: the sample (data must outlive it) loops, fades in
    // over 20 steps, plays until the signal, fades out over 10 steps, stops
    // and is freed. Without an audio binding only the waits run. Nothing here
    // may raise Error or touch the log.
    void            Play(const CSound* audio, const void* data, u32 size);

    // Tests end the fades sooner.
    static void     SetFadeStepForTest(std::chrono::milliseconds step);

private:
    std::mutex      lock;
    std::condition_variable changed;
    bool            signalled = false;
    bool            cancelled = false;
    std::atomic<bool> running{false};
    std::thread     thread;
};
