// The audio library's entries over OpenAL Soft, mpg123 and libopenmpt.
// One lock guards everything; the mixer thread keeps the channels' buffer
// queues filled and calls the syncs outside the lock. Without a sound device
// the default output is a silent one: OpenAL mixes into a loopback device
// that the mixer thread drains at the output rate.
#include "Platform/Audio/Bass.h"
#include "Platform/Audio/ModuleSource.h"
#include "Platform/Audio/Mp3Source.h"
#include "Platform/Audio/Voice.h"
#include "Platform/Audio/WaveSample.h"
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// C linkage keeps the names unmangled, and default visibility keeps the entries findable by name
// even when the library is built with hidden symbols.
#define BASS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The kind decides which play and free entries accept a handle. BASS_StreamFree takes just a
// Stream and BASS_MusicFree just a Music, so a Playback goes away only through PlaySample,
// FreeSample or Shutdown, which keep the owner's list in step.
enum class ChannelKind { Stream, Music, Playback };

// A callback registered on a channel. Being called does not remove it: it stays until
// BASS_ChannelRemoveSync or the end of its channel, and can be called again.
struct Sync {
    HSYNC           handle;
    DWORD           type;
    std::uint64_t   frame;       // BASS_SYNC_POS
    SYNCPROC        proc;
    void*           user;
};

struct Channel {
    ChannelKind     kind;
    std::unique_ptr<CVoice> voice;
    HSAMPLE         sample = 0;  // the owner of a playback
    std::vector<Sync> syncs;
};

// The wave data is held by a shared pointer that is also handed to the source of each playback.
// info holds the settings with which the next playback starts.
struct Sample {
    std::shared_ptr<const CWaveSample> data;
    BASS_SAMPLE     info;
    std::vector<HCHANNEL> playbacks;   // at most info.max
};

// A due callback copied out of its Sync, so that the mixer thread can call it after giving up the
// lock, when the channel or the Sync may already be gone.
struct SyncCall {
    SYNCPROC        proc;
    HSYNC           sync;
    DWORD           channel;
    void*           user;
};

// Each thread has its own code, so an error raised inside a sync, on the mixer thread, does not
// show up in BASS_ErrorGetCode on another thread.
thread_local DWORD lastError = BASS_OK;

// Sets the error and hands the result back, so that an entry can do both in one return statement.
// Succeed is its counterpart and clears an earlier error.
template <typename T>
T Fail(DWORD code, T result)
{
    lastError = code;
    return result;
}

template <typename T>
T Succeed(T result)
{
    lastError = BASS_OK;
    return result;
}

// Owns the output device, its context, the mixer thread and the tables of channels and samples.
// Shutdown and MixerLoop take the lock themselves; the other methods expect the caller to hold it,
// because the mixer thread walks the same tables.
class CAudioLibrary {
public:
    // Shutdown also joins the mixer thread; destroying a std::thread that is still joinable would
    // end the process. On a library that is not running it does nothing.
    ~CAudioLibrary() { Shutdown(); }    // the library may be unloaded without BASS_Free

    std::mutex      lock;

    // The context outlives the first half of Shutdown, so the flag is needed to turn calls away
    // while the mixer thread is being joined.
    bool            Ready() const { return context && !shuttingDown; }
    DWORD           Init(int device, DWORD frequency);
    bool            Shutdown();
    void            SetOutputRunning(bool running);
    DWORD           AddChannel(ChannelKind kind, std::unique_ptr<CAudioSource> source, bool is3D,
                               HSAMPLE owner = 0);
    Channel*        FindChannel(DWORD handle);
    Sample*         FindSample(HSAMPLE handle);
    void            FreeChannel(DWORD handle) { channels.erase(handle); }
    DWORD           AddSample(Sample sample);
    void            FreeSample(HSAMPLE handle);
    HCHANNEL        PlaySample(HSAMPLE handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                               const BASS_3DVECTOR* vel);
    void            Apply3D();
    // One counter serves channels, samples and syncs, so until it wraps a sample's handle passed
    // to a channel call finds nothing rather than a wrong channel. After 0xFFFFFFFF it passes over
    // 0 to 1.
    DWORD           NewHandle()
    {
        if (++lastHandle == 0)      // 0 is never a handle
            ++lastHandle;
        return lastHandle;
    }

    DWORD           frequency = 44100;
    bool            outputStopped = false;
    float           distanceFactor = 1.0f;    // metres per unit
    float           rolloffFactor = 1.0f;
    float           dopplerFactor = 1.0f;
    BASS_3DVECTOR   listenerPosition{};
    BASS_3DVECTOR   listenerVelocity{};
    BASS_3DVECTOR   listenerFront{0.0f, 0.0f, 1.0f};
    BASS_3DVECTOR   listenerTop{0.0f, 1.0f, 0.0f};
    std::atomic<std::thread::id> mixerId;   // read without the lock by BASS_Free

private:
    bool            OpenDevice(DWORD rate);
    bool            OpenSilentOutput(DWORD rate);
    void            CloseDevice();
    void            DrainSilentOutput();
    void            MixerLoop();
    void            CollectSyncs(DWORD handle, Channel& channel, const std::vector<PlayedSpan>& spans,
                                 std::vector<SyncCall>& calls);

    ALCdevice*      device = nullptr;
    ALCcontext*     context = nullptr;
    // True between the two locked parts of Shutdown, while the lock is free for the join.
    bool            shuttingDown = false;
    // Tells MixerLoop to end. It stays true after Shutdown until the next Init clears it.
    bool            quitting = false;
    std::map<DWORD, Channel> channels;
    std::map<HSAMPLE, Sample> samples;
    DWORD           lastHandle = 0;
    std::thread     mixer;
    std::condition_variable wake;
    // Looked up by OpenDevice, and used by SetOutputRunning only when the output is not the silent
    // one.
    LPALCDEVICEPAUSESOFT pauseDevice = nullptr;
    LPALCDEVICERESUMESOFT resumeDevice = nullptr;

    // The silent output: a loopback device rendered and thrown away.
    bool            silent = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    std::chrono::steady_clock::time_point drainStart;
    std::uint64_t   drainedFrames = 0;     // since drainStart
    std::vector<std::int16_t> drained;     // scratch for the mixed frames
};

CAudioLibrary library;

// The default device with a context at the asked rate.
bool CAudioLibrary::OpenDevice(DWORD rate)
{
    device = alcOpenDevice(nullptr);
    if (!device)
        return false;
    const ALCint attributes[] = {ALC_FREQUENCY, ALCint(rate), 0};
    context = alcCreateContext(device, attributes);
    // Both extensions are required up front, since SetOutputRunning later calls the pause and
    // resume functions unconditionally. A device without them counts as not opened.
    if (!context || !alcMakeContextCurrent(context) || !alIsExtensionPresent("AL_SOFT_direct_channels")
        || !alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
        CloseDevice();
        return false;
    }
    pauseDevice = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, "alcDevicePauseSOFT"));
    resumeDevice = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    silent = false;
    return true;
}

bool CAudioLibrary::OpenSilentOutput(DWORD rate)
{
    // The null device asks about the OpenAL library itself, as no loopback device is open yet.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return false;
    const auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    device = openLoopback && renderSamples ? openLoopback(nullptr) : nullptr;
    if (!device)
        return false;
    // A loopback context has to be told its render format. Stereo 16-bit matches the scratch
    // buffer in DrainSilentOutput, which holds two values a frame.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, ALCint(rate), 0};
    context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context) || !alIsExtensionPresent("AL_SOFT_direct_channels")) {
        CloseDevice();
        return false;
    }
    silent = true;
    drainStart = std::chrono::steady_clock::now();
    drainedFrames = 0;
    return true;
}

// The order matters to OpenAL: the context stops being current, is destroyed, and then its device
// is closed. The context may be null here after a failed creation. Clearing the pointers makes
// Ready false.
void CAudioLibrary::CloseDevice()
{
    alcMakeContextCurrent(nullptr);
    if (context)
        alcDestroyContext(context);
    if (device)
        alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}

// Opens the output, puts all shared settings back to their defaults and starts the mixer thread.
// BASS_Init calls it with the lock held and after checking that nothing is running, so nothing
// from an earlier run carries over.
DWORD CAudioLibrary::Init(int chosen, DWORD rate)
{
    if (!OpenDevice(rate)) {
        // Only the default output gives way to silence; a device asked for by number fails.
        if (chosen != BASS_DEVICE_DEFAULT || !OpenSilentOutput(rate))
            return BASS_ERROR_DRIVER;
        std::fprintf(stderr, "No sound device could be opened: the sound plays on a silent output.\n");
    }
    // With the clamped inverse model a source gets no louder inside its minimum distance and no
    // quieter beyond its maximum one.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    frequency = rate;
    outputStopped = false;
    distanceFactor = rolloffFactor = dopplerFactor = 1.0f;
    listenerPosition = listenerVelocity = BASS_3DVECTOR{};
    listenerFront = {0.0f, 0.0f, 1.0f};
    listenerTop = {0.0f, 1.0f, 0.0f};
    Apply3D();
    quitting = false;
    // The new thread first waits for the lock that BASS_Init still holds, so mixerId is set before
    // any sync can run and call BASS_Free.
    mixer = std::thread([this] { MixerLoop(); });
    mixerId = mixer.get_id();
    return BASS_OK;
}

// Goes in three steps: mark the library as closing under the lock, join the mixer thread without
// it, then take it again to clear the tables and close the device. False means there was nothing
// to shut down, or that another thread is already doing it.
bool CAudioLibrary::Shutdown()
{
    std::thread worker;
    {
        std::lock_guard guard(lock);
        if (!Ready())
            return false;
        shuttingDown = true;
        quitting = true;
        worker = std::move(mixer);
    }
    wake.notify_all();
    // The lock must be free here: MixerLoop needs it to wake, see quitting and leave, so a join
    // under the lock would never return.
    worker.join();
    std::lock_guard guard(lock);
    // The voices are destroyed while the OpenAL context still exists; closing the device first
    // would leave them without it.
    channels.clear();
    samples.clear();
    CloseDevice();
    shuttingDown = false;
    // Until this is cleared BASS_Init answers BASS_ERROR_ALREADY, which keeps a new start from
    // overlapping the shutdown.
    mixerId = std::thread::id{};
    return true;
}

void CAudioLibrary::SetOutputRunning(bool running)
{
    // A repeated start or stop changes nothing. Without this test a second start would set the
    // clock of the silent output back in mid-play.
    if (running == !outputStopped)
        return;
    if (silent) {
        // The silent output takes up the time again from now.
        drainStart = std::chrono::steady_clock::now();
        drainedFrames = 0;
    } else if (running) {
        resumeDevice(device);
    } else {
        pauseDevice(device);
    }
    outputStopped = !running;
}

// Takes over the source and returns the new channel's handle, or 0 when no valid voice could be
// made; the source is then destroyed along with the voice.
DWORD CAudioLibrary::AddChannel(ChannelKind kind, std::unique_ptr<CAudioSource> source, bool is3D, HSAMPLE owner)
{
    auto voice = std::make_unique<CVoice>(std::move(source), is3D);
    if (!voice->IsValid())
        return 0;
    const DWORD handle = NewHandle();
    channels[handle] = Channel{kind, std::move(voice), owner, {}};
    return handle;
}

// The pointer survives the adding and erasing of other channels, as std::map does not move its
// entries. It ends with its own channel, so it must not be kept beyond the lock.
Channel* CAudioLibrary::FindChannel(DWORD handle)
{
    const auto found = channels.find(handle);
    return found == channels.end() ? nullptr : &found->second;
}

Sample* CAudioLibrary::FindSample(HSAMPLE handle)
{
    const auto found = samples.find(handle);
    return found == samples.end() ? nullptr : &found->second;
}

DWORD CAudioLibrary::AddSample(Sample sample)
{
    const DWORD handle = NewHandle();
    samples[handle] = std::move(sample);
    return handle;
}

// The handle must exist, since at() throws otherwise; BASS_SampleFree makes sure through
// WithSample. The playbacks go first because the list that names them is destroyed with the
// sample.
void CAudioLibrary::FreeSample(HSAMPLE handle)
{
    for (const HCHANNEL playback : samples.at(handle).playbacks)
        channels.erase(playback);
    samples.erase(handle);
}

// Makes a channel for one playing of the sample, sets it up from the sample's info and the
// optional vectors, and starts it. It sets the error code itself and returns 0 on failure.
HCHANNEL CAudioLibrary::PlaySample(HSAMPLE handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                                   const BASS_3DVECTOR* vel)
{
    Sample* sample = FindSample(handle);
    if (!sample)
        return Fail(BASS_ERROR_HANDLE, 0u);
    std::vector<HCHANNEL>& playbacks = sample->playbacks;
    // With max 4 and four playbacks listed, the first finished one is replaced. If all four still
    // play, the call fails and none of them is cut off.
    if (playbacks.size() >= sample->info.max) {
        // A finished playback gives up its place (and its handle).
        auto done = std::find_if(playbacks.begin(), playbacks.end(),
                                 [&](HCHANNEL ch) { return !channels.at(ch).voice->IsPlaying(); });
        if (done == playbacks.end())
            return Fail(BASS_ERROR_NOCHAN, 0u);
        channels.erase(*done);
        playbacks.erase(done);
    }
    const BASS_SAMPLE& info = sample->info;
    // This adds to channels and not to samples, so sample, info and playbacks stay valid across
    // the call.
    const DWORD channel = AddChannel(ChannelKind::Playback, std::make_unique<CSampleSource>(sample->data),
                                     (info.flags & BASS_SAMPLE_3D) != 0, handle);
    if (!channel)
        return Fail(BASS_ERROR_MEM, 0u);
    CVoice& voice = *channels.at(channel).voice;
    voice.SetLoop((info.flags & BASS_SAMPLE_LOOP) != 0);
    // 0 is passed when info has the data's own rate: for data at 22050, a freq of 22050 gives 0
    // and one of 44100 gives 44100.
    voice.SetFrequency(info.freq == sample->data->rate ? 0 : info.freq);
    voice.SetVolume(int(info.volume));
    voice.SetPan(info.pan);
    Voice3D& spatial = voice.Get3D();
    spatial.mode = int(info.mode3d);
    spatial.minDistance = info.mindist;
    spatial.maxDistance = info.maxdist;
    spatial.insideAngle = int(info.iangle);
    spatial.outsideAngle = int(info.oangle);
    spatial.outsideVolume = int(info.outvol);
    if (pos)
        spatial.position = *pos;
    if (orient)
        spatial.orientation = *orient;
    if (vel)
        spatial.velocity = *vel;
    // Started only after all settings are in place. The playback is listed with its sample once it
    // runs; one that fails is erased here, as no list would name it and no free entry accepts it.
    if (!voice.Play(true, rolloffFactor)) {
        channels.erase(channel);
        return Fail(BASS_ERROR_NOCHAN, 0u);
    }
    playbacks.push_back(channel);
    return Succeed(channel);
}

// Hands the stored listener and factors to OpenAL and then lets each voice apply its own 3D state.
// The setters for the listener and the factors only store values, so several changes can take
// effect together.
void CAudioLibrary::Apply3D()
{
    // The stored vectors are left-handed with z pointing forward, while OpenAL is right-handed and
    // looks along negative z. The default front {0, 0, 1} becomes {0, 0, -1}.
    auto flip = [](const BASS_3DVECTOR& v) { return BASS_3DVECTOR{v.x, v.y, -v.z}; };
    const BASS_3DVECTOR position = flip(listenerPosition), velocity = flip(listenerVelocity);
    const BASS_3DVECTOR front = flip(listenerFront), top = flip(listenerTop);
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    const ALfloat orientation[] = {front.x, front.y, front.z, top.x, top.y, top.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(dopplerFactor);
    // OpenAL wants the speed in units a second, so the metres are divided by the metres per unit:
    // a factor of 0.5 gives 686.6.
    alSpeedOfSound(343.3f / distanceFactor);
    for (auto& [handle, channel] : channels)
        channel.voice->Apply3D(rolloffFactor);
}

// Compares the syncs of one channel with the spans its voice has just played and notes those that
// are due. It calls nothing itself, because the lock is held.
void CAudioLibrary::CollectSyncs(DWORD handle, Channel& channel, const std::vector<PlayedSpan>& spans,
                                 std::vector<SyncCall>& calls)
{
    for (const PlayedSpan& span : spans) {
        for (const Sync& sync : channel.syncs) {
            // The span's end is exclusive, so that a position on the border of two spans is met
            // once: with start 1000 and 512 frames, 1511 is due now and 1512 belongs to the next
            // span.
            const bool due = sync.type == BASS_SYNC_END
                ? span.reachedEnd
                : sync.frame >= span.start && sync.frame < span.start + span.frames;
            if (due)
                calls.push_back({sync.proc, sync.handle, handle, sync.user});
        }
    }
}

// Mixes as many frames as a device would have played since the output
// started; after a long stall the silent output skips ahead rather than
// racing through what it missed.
void CAudioLibrary::DrainSilentOutput()
{
    if (outputStopped)
        return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - drainStart).count();
    const std::uint64_t due = std::uint64_t(elapsed * frequency);
    // A tenth of a second, 4410 frames at 44100. After a stall of one second with nothing drained,
    // due is 44100 and the count jumps to 39690, so 4410 frames are mixed: four blocks of 1024 and
    // one of 314.
    const std::uint64_t most = frequency / 10;
    if (due > drainedFrames + 2 * most)
        drainedFrames = due - most;
    while (drainedFrames < due) {
        const std::uint64_t frames = std::min<std::uint64_t>(due - drainedFrames, 1024);
        drained.resize(std::size_t(frames) * 2);
        renderSamples(device, drained.data(), ALCsizei(frames));
        drainedFrames += frames;
    }
}

// The body of the mixer thread. Each round drains the silent output if there is one, updates every
// voice, collects the due syncs, calls them without the lock and then sleeps for up to 5 ms.
void CAudioLibrary::MixerLoop()
{
    std::unique_lock guard(lock);
    std::vector<PlayedSpan> spans;
    std::vector<SyncCall> calls;
    while (!quitting) {
        // Done before the voices are updated, because on a loopback device queued buffers are
        // played only by rendering.
        if (silent)
            DrainSilentOutput();
        calls.clear();
        for (auto& [handle, channel] : channels) {
            spans.clear();
            channel.voice->Update(spans);
            if (!channel.syncs.empty())
                CollectSyncs(handle, channel, spans, calls);
        }
        if (!calls.empty()) {
            // The callbacks may call back into the library, and the mutex is not recursive, so the
            // lock has to be released. The walk over channels is finished by now, so a callback
            // may also free a channel.
            guard.unlock();
            for (const SyncCall& call : calls)
                call.proc(call.sync, call.channel, 0, call.user);
            guard.lock();
        }
        // The wait gives up the lock, which lets the other threads' calls in. Shutdown's notify
        // ends it early.
        wake.wait_for(guard, std::chrono::milliseconds(5), [this] { return quitting; });
    }
}

// A negative value means "leave as it is" and is valid whatever the range: for 0 to 360, -1 and
// 360 pass and 361 does not.
bool Is3DValueValid(int value, int low, int high) { return value < 0 || (value >= low && value <= high); }

// Keeps a null file null whatever the offset, so that the parsers are not given a pointer made of
// the offset alone.
const std::uint8_t* MemoryAt(const void* file, DWORD offset)
{
    return file ? static_cast<const std::uint8_t*>(file) + offset : nullptr;
}

// The prologue of every call on one channel or sample: the lock, a ready
// library and the handle's channel (of that kind, where one is named) or
// sample. Without them the error is set and failure returned; call runs
// under the lock.
template <typename T, typename Call>
T WithChannel(DWORD handle, T failure, Call call, std::optional<ChannelKind> kind = std::nullopt)
{
    // Held until call has returned, so call must not use LOCK_READY or another entry: locking a
    // std::mutex twice in one thread is undefined.
    std::lock_guard guard(library.lock);
    if (!library.Ready())
        return Fail(BASS_ERROR_INIT, failure);
    Channel* channel = library.FindChannel(handle);
    if (!channel || (kind && channel->kind != *kind))
        return Fail(BASS_ERROR_HANDLE, failure);
    return call(*channel);
}

template <typename T, typename Call>
T WithSample(HSAMPLE handle, T failure, Call call)
{
    std::lock_guard guard(library.lock);
    if (!library.Ready())
        return Fail(BASS_ERROR_INIT, failure);
    Sample* sample = library.FindSample(handle);
    if (!sample)
        return Fail(BASS_ERROR_HANDLE, failure);
    return call(*sample);
}

} // namespace

// Declares the guard in the scope where it is used, so the lock lasts to the end of that scope,
// and returns from the enclosing function when the library is not ready.
#define LOCK_READY(failure)                        \
    std::lock_guard guard(library.lock);           \
    if (!library.Ready())                          \
        return Fail(BASS_ERROR_INIT, failure)

BASS_EXPORT BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window)
{
    // Both accepted numbers open the same default device. They differ when that fails: just
    // BASS_DEVICE_DEFAULT may fall back to the silent output.
    if (device != BASS_DEVICE_DEFAULT && device != 1)
        return Fail(BASS_ERROR_DEVICE, FALSE);
    if (flags & BASS_DEVICE_A3D)
        return Fail(BASS_ERROR_NOTAVAIL, FALSE);
    if (freq < 8000 || freq > 192000)
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    std::lock_guard guard(library.lock);
    // While Shutdown waits for the mixer thread Ready is already false, but mixerId is still set;
    // the second test covers that time.
    if (library.Ready() || library.mixerId != std::thread::id{})
        return Fail(BASS_ERROR_ALREADY, FALSE);
    const DWORD error = library.Init(device, freq);
    return error == BASS_OK ? Succeed(TRUE) : Fail(error, FALSE);
}

BASS_EXPORT BOOL BASS_Start()
{
    LOCK_READY(FALSE);
    library.SetOutputRunning(true);
    return Succeed(TRUE);
}

// Pauses the output as a whole. Channels are not stopped, and those still playing report
// BASS_ACTIVE_PAUSED until BASS_Start.
BASS_EXPORT BOOL BASS_Stop()
{
    LOCK_READY(FALSE);
    library.SetOutputRunning(false);
    return Succeed(TRUE);
}

// Frees all channels and samples with the device. It must not be called from a sync, which runs on
// the very thread that Shutdown joins.
BASS_EXPORT void BASS_Free()
{
    if (std::this_thread::get_id() == library.mixerId) {
        lastError = BASS_ERROR_NOTAVAIL;    // from a sync: it would wait for itself
        return;
    }
    lastError = library.Shutdown() ? BASS_OK : BASS_ERROR_INIT;
}

// Opens an MP3 held in memory as a channel. Streams from a file name are refused.
BASS_EXPORT HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags)
{
    if (!mem)
        return Fail(BASS_ERROR_FILEOPEN, 0u);
    {
        // The braces release the lock after the check, so that opening the source does not hold up
        // the mixer thread. The library may be shut down in the meantime, hence the second check
        // below.
        LOCK_READY(0u);
    }
    DWORD error = BASS_OK;
    std::unique_ptr<CMp3Source> source = CMp3Source::Open(MemoryAt(file, offset), length, &error);
    if (!source)
        return Fail(error, 0u);
    LOCK_READY(0u);
    const DWORD handle = library.AddChannel(ChannelKind::Stream, std::move(source), (flags & BASS_SAMPLE_3D) != 0);
    return handle ? Succeed(handle) : Fail(BASS_ERROR_MEM, 0u);
}

BASS_EXPORT BOOL BASS_StreamPlay(HSTREAM stream, BOOL flush, DWORD flags)
{
    return WithChannel(stream, FALSE, [&](Channel& channel) -> BOOL {
        // Looping is set anew by each call, so playing again without the flag turns it off.
        channel.voice->SetLoop((flags & BASS_SAMPLE_LOOP) != 0);
        if (!channel.voice->Play(flush != 0, library.rolloffFactor))
            return Fail(BASS_ERROR_NOCHAN, FALSE);
        return Succeed(TRUE);
    }, ChannelKind::Stream);
}

// The kind check keeps a stream's free entry from erasing a music channel or a sample's playback.
// The callback leaves its Channel unnamed because the reference dangles once FreeChannel has run.
static void FreeChannelOfKind(DWORD handle, ChannelKind kind)
{
    WithChannel(handle, FALSE, [&](Channel&) {
        library.FreeChannel(handle);
        return Succeed(TRUE);
    }, kind);
}

BASS_EXPORT void BASS_StreamFree(HSTREAM stream)
{
    FreeChannelOfKind(stream, ChannelKind::Stream);
}

BASS_EXPORT DWORD BASS_StreamGetLength(DWORD handle)
{
    return WithChannel(handle, BASS_INVALID, [&](Channel& channel) -> DWORD {
        const std::uint64_t bytes = channel.voice->GetLength() * channel.voice->GetFrameBytes();
        // Held below BASS_INVALID, so that a very long source is not mistaken for a failure.
        return Succeed(DWORD(std::min<std::uint64_t>(bytes, BASS_INVALID - 1)));
    });
}

BASS_EXPORT HMUSIC BASS_MusicLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags)
{
    if (!mem)
        return Fail(BASS_ERROR_FILEOPEN, 0u);
    // The module is rendered at the output rate, which is copied under the lock; the lock is then
    // free while the module is loaded.
    DWORD rate = 0;
    {
        LOCK_READY(0u);
        rate = library.frequency;
    }
    DWORD error = BASS_OK;
    std::unique_ptr<CModuleSource> source =
        CModuleSource::Open(MemoryAt(file, offset), length, rate, (flags & BASS_MUSIC_RAMP) != 0, &error);
    if (!source)
        return Fail(error, 0u);
    LOCK_READY(0u);
    const DWORD handle = library.AddChannel(ChannelKind::Music, std::move(source), (flags & BASS_MUSIC_3D) != 0);
    if (!handle)
        return Fail(BASS_ERROR_MEM, 0u);
    // Music gets its looping here at load time, as BASS_MusicPlay takes no flags; a stream gets it
    // from BASS_StreamPlay.
    library.FindChannel(handle)->voice->SetLoop((flags & BASS_SAMPLE_LOOP) != 0);
    return Succeed(handle);
}

BASS_EXPORT BOOL BASS_MusicPlay(HMUSIC music)
{
    return WithChannel(music, FALSE, [&](Channel& channel) -> BOOL {
        if (!channel.voice->Play(false, library.rolloffFactor))
            return Fail(BASS_ERROR_NOCHAN, FALSE);
        return Succeed(TRUE);
    }, ChannelKind::Music);
}

BASS_EXPORT void BASS_MusicFree(HMUSIC music)
{
    FreeChannelOfKind(music, ChannelKind::Music);
}

// An unknown handle also gives BASS_ACTIVE_STOPPED; BASS_ErrorGetCode tells it apart from a
// channel that has ended.
BASS_EXPORT DWORD BASS_ChannelIsActive(DWORD handle)
{
    return WithChannel(handle, BASS_ACTIVE_STOPPED, [&](Channel& channel) -> DWORD {
        if (!channel.voice->IsPlaying())
            return Succeed(BASS_ACTIVE_STOPPED);
        return Succeed(library.outputStopped ? BASS_ACTIVE_PAUSED : BASS_ACTIVE_PLAYING);
    });
}

BASS_EXPORT BOOL BASS_ChannelStop(DWORD handle)
{
    return WithChannel(handle, FALSE, [&](Channel& channel) -> BOOL {
        channel.voice->Stop();
        return Succeed(TRUE);
    });
}

BASS_EXPORT BOOL BASS_ChannelSetPosition(DWORD handle, DWORD position)
{
    return WithChannel(handle, FALSE, [&](Channel& channel) -> BOOL {
        CVoice& voice = *channel.voice;
        // Callers count in bytes and voices in frames. The division rounds down to a whole frame:
        // with 4 bytes a frame, byte 10 becomes frame 2.
        if (!voice.SetPosition(position / voice.GetFrameBytes(), library.rolloffFactor))
            return Fail(BASS_ERROR_POSITION, FALSE);
        return Succeed(TRUE);
    });
}

BASS_EXPORT DWORD BASS_ChannelGetPosition(DWORD handle)
{
    return WithChannel(handle, BASS_INVALID, [&](Channel& channel) -> DWORD {
        const std::uint64_t bytes = channel.voice->GetPosition() * channel.voice->GetFrameBytes();
        return Succeed(DWORD(std::min<std::uint64_t>(bytes, BASS_INVALID - 1)));
    });
}

BASS_EXPORT BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan)
{
    return WithChannel(handle, FALSE, [&](Channel& channel) -> BOOL {
        // All three values are checked before one is set, so a refused call leaves the channel
        // unchanged. A frequency of 0 is let through besides the range 100 to 100000.
        if ((freq != BASS_KEEP_FREQUENCY && freq != 0 && (freq < 100 || freq > 100000))
            || (volume != BASS_KEEP_VOLUME && (volume < 0 || volume > 100))
            || (pan != BASS_KEEP_PAN && (pan < -100 || pan > 100)))
            return Fail(BASS_ERROR_ILLPARAM, FALSE);
        CVoice& voice = *channel.voice;
        if (freq != BASS_KEEP_FREQUENCY)
            voice.SetFrequency(DWORD(freq));
        if (volume != BASS_KEEP_VOLUME)
            voice.SetVolume(volume);
        if (pan != BASS_KEEP_PAN)
            voice.SetPan(pan);
        return Succeed(TRUE);
    });
}

// A null pointer skips that value, so callers can ask for just what they need.
BASS_EXPORT BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan)
{
    return WithChannel(handle, FALSE, [&](Channel& channel) -> BOOL {
        if (freq)
            *freq = channel.voice->GetFrequency();
        if (volume)
            *volume = DWORD(channel.voice->GetVolume());
        if (pan)
            *pan = channel.voice->GetPan();
        return Succeed(TRUE);
    });
}

// Registers a callback that will run on the mixer thread, without the lock. It may use the other
// entries, but not BASS_Free.
BASS_EXPORT HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, DWORD param, SYNCPROC proc, void* user)
{
    return WithChannel(handle, 0u, [&](Channel& channel) -> HSYNC {
        if (!proc || (type != BASS_SYNC_POS && type != BASS_SYNC_END))
            return Fail(BASS_ERROR_ILLTYPE, 0u);
        const HSYNC sync = library.NewHandle();
        // The byte position is turned into a frame once, here, to compare directly with the played
        // spans. For BASS_SYNC_END the value is stored but not looked at.
        channel.syncs.push_back({sync, type, param / channel.voice->GetFrameBytes(), proc, user});
        return Succeed(sync);
    });
}

BASS_EXPORT BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    return WithChannel(handle, FALSE, [&](Channel& channel) -> BOOL {
        const auto removed = std::erase_if(channel.syncs, [&](const Sync& s) { return s.handle == sync; });
        return removed ? Succeed(TRUE) : Fail(BASS_ERROR_HANDLE, FALSE);
    });
}

// A negative factor keeps the current one. A distance factor of 0 is refused because Apply3D
// divides by it. Distance and Doppler factors reach OpenAL with the next BASS_Apply3D; the rolloff
// is also passed to voices started before that.
BASS_EXPORT BOOL BASS_Set3DFactors(float distf, float rollf, float doppf)
{
    LOCK_READY(FALSE);
    if (distf == 0.0f || rollf > 10.0f || doppf > 10.0f)
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    if (distf > 0.0f)
        library.distanceFactor = distf;
    if (rollf >= 0.0f)
        library.rolloffFactor = rollf;
    if (doppf >= 0.0f)
        library.dopplerFactor = doppf;
    return Succeed(TRUE);
}

// Null vectors keep the stored ones. A zero front or top gives no direction and is refused before
// anything is stored. The new listener is heard after BASS_Apply3D.
BASS_EXPORT BOOL BASS_Set3DPosition(const BASS_3DVECTOR* pos, const BASS_3DVECTOR* vel,
                                    const BASS_3DVECTOR* front, const BASS_3DVECTOR* top)
{
    LOCK_READY(FALSE);
    auto isZero = [](const BASS_3DVECTOR* v) { return v->x == 0.0f && v->y == 0.0f && v->z == 0.0f; };
    if ((front && isZero(front)) || (top && isZero(top)))
        return Fail(BASS_ERROR_ILLPARAM, FALSE);
    if (pos)
        library.listenerPosition = *pos;
    if (vel)
        library.listenerVelocity = *vel;
    if (front)
        library.listenerFront = *front;
    if (top)
        library.listenerTop = *top;
    return Succeed(TRUE);
}

// Changes just the vectors that are given, and only in the voice's stored 3D state; the listener
// is left alone.
BASS_EXPORT BOOL BASS_ChannelSet3DPosition(DWORD handle, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                                           const BASS_3DVECTOR* vel)
{
    return WithChannel(handle, FALSE, [&](Channel& channel) -> BOOL {
        if (!channel.voice->Is3D())
            return Fail(BASS_ERROR_NO3D, FALSE);
        Voice3D& spatial = channel.voice->Get3D();
        if (pos)
            spatial.position = *pos;
        if (orient)
            spatial.orientation = *orient;
        if (vel)
            spatial.velocity = *vel;
        return Succeed(TRUE);
    });
}

BASS_EXPORT BOOL BASS_ChannelSet3DAttributes(DWORD handle, int mode, float min, float max, int iangle, int oangle,
                                             int outvol)
{
    return WithChannel(handle, FALSE, [&](Channel& channel) -> BOOL {
        if (!channel.voice->Is3D())
            return Fail(BASS_ERROR_NO3D, FALSE);
        Voice3D& spatial = channel.voice->Get3D();
        // The distances are merged with the kept ones first, so that the pair is checked as it
        // will be: with a kept minimum of 1, a new maximum of 0.5 is refused.
        const float newMin = min < 0.0f ? spatial.minDistance : min;
        const float newMax = max < 0.0f ? spatial.maxDistance : max;
        // The distance tests are written as negations so that a NaN, for which every comparison is
        // false, is refused too.
        if (!Is3DValueValid(mode, 0, 2) || !Is3DValueValid(iangle, 0, 360) || !Is3DValueValid(oangle, 0, 360)
            || !Is3DValueValid(outvol, 0, 100) || !(newMin > 0.0f) || !(newMax >= newMin))
            return Fail(BASS_ERROR_ILLPARAM, FALSE);
        if (mode >= 0)
            spatial.mode = mode;
        spatial.minDistance = newMin;
        spatial.maxDistance = newMax;
        if (iangle >= 0)
            spatial.insideAngle = iangle;
        if (oangle >= 0)
            spatial.outsideAngle = oangle;
        if (outvol >= 0)
            spatial.outsideVolume = outvol;
        return Succeed(TRUE);
    });
}

// Parses a wave in memory, outside the lock as for streams, and stores it with default settings.
// No channel exists until the sample is played; max limits how many playbacks it may have at once.
BASS_EXPORT HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD max, DWORD flags)
{
    if (!mem)
        return Fail(BASS_ERROR_FILEOPEN, 0u);
    if (max < 1)
        return Fail(BASS_ERROR_ILLPARAM, 0u);
    {
        LOCK_READY(0u);
    }
    DWORD error = BASS_OK;
    std::shared_ptr<const CWaveSample> data = CWaveSample::Parse(MemoryAt(file, offset), length, &error);
    if (!data)
        return Fail(error, 0u);
    BASS_SAMPLE info{};
    info.freq = data->rate;
    info.volume = 100;
    info.flags = flags;
    // frames holds single 16-bit values, so the length in bytes is twice their number.
    info.length = DWORD(std::min<std::size_t>(data->frames.size() * sizeof(std::int16_t), BASS_INVALID - 1));
    info.max = max;
    info.mode3d = BASS_3DMODE_NORMAL;
    info.mindist = 1.0f;
    info.maxdist = 10000.0f;
    info.iangle = info.oangle = 360;
    info.outvol = 100;
    LOCK_READY(0u);
    return Succeed(library.AddSample(Sample{std::move(data), info, {}}));
}

BASS_EXPORT HCHANNEL BASS_SamplePlay(HSAMPLE sample)
{
    LOCK_READY(0u);
    return library.PlaySample(sample, nullptr, nullptr, nullptr);
}

BASS_EXPORT HCHANNEL BASS_SamplePlay3D(HSAMPLE sample, const BASS_3DVECTOR* pos, const BASS_3DVECTOR* orient,
                                       const BASS_3DVECTOR* vel)
{
    LOCK_READY(0u);
    const Sample* found = library.FindSample(sample);
    // An unknown handle passes this test on purpose: PlaySample then reports it as
    // BASS_ERROR_HANDLE.
    if (found && !(found->info.flags & BASS_SAMPLE_3D))
        return Fail(BASS_ERROR_NO3D, 0u);
    return library.PlaySample(sample, pos, orient, vel);
}

BASS_EXPORT void BASS_SampleFree(HSAMPLE sample)
{
    // The Sample is left unnamed since FreeSample destroys it before the callback returns.
    WithSample(sample, FALSE, [&](Sample&) {
        library.FreeSample(sample);
        return Succeed(TRUE);
    });
}

BASS_EXPORT BOOL BASS_SampleGetInfo(HSAMPLE sample, BASS_SAMPLE* info)
{
    return WithSample(sample, FALSE, [&](const Sample& found) -> BOOL {
        if (!info)
            return Fail(BASS_ERROR_ILLPARAM, FALSE);
        *info = found.info;
        return Succeed(TRUE);
    });
}

// Replaces the settings for later playbacks. Those already running keep theirs, because PlaySample
// copies the values when it starts a channel.
BASS_EXPORT BOOL BASS_SampleSetInfo(HSAMPLE sample, const BASS_SAMPLE* info)
{
    return WithSample(sample, FALSE, [&](Sample& found) -> BOOL {
        if (!info || info->freq < 100 || info->freq > 100000 || info->volume > 100 || info->pan < -100
            || info->pan > 100 || info->max < 1 || info->mode3d > 2 || !(info->mindist > 0.0f)
            || !(info->maxdist >= info->mindist) || info->iangle > 360 || info->oangle > 360 || info->outvol > 100)
            return Fail(BASS_ERROR_ILLPARAM, FALSE);
        BASS_SAMPLE& kept = found.info;
        const DWORD length = kept.length;
        // Only the loop flag can be changed. The others, such as BASS_SAMPLE_3D, stay as they were
        // at loading, and so does the length, which describes the data.
        const DWORD flags = (kept.flags & ~BASS_SAMPLE_LOOP) | (info->flags & BASS_SAMPLE_LOOP);
        kept = *info;
        kept.length = length;
        kept.flags = flags;
        return Succeed(TRUE);
    });
}

BASS_EXPORT void BASS_Apply3D()
{
    // Written out instead of LOCK_READY, because that macro returns a value and this entry has
    // none.
    std::lock_guard guard(library.lock);
    if (!library.Ready()) {
        lastError = BASS_ERROR_INIT;
        return;
    }
    library.Apply3D();
    lastError = BASS_OK;
}

// Reading the code does not clear it; it stays until the next call on the same thread that sets
// one.
BASS_EXPORT DWORD BASS_ErrorGetCode()
{
    return lastError;
}

// Every entry has the type the callers resolve it as.
#define CHECK_ENTRY(name) static_assert(std::is_same_v<decltype(&name), PFN_##name>, #name)
CHECK_ENTRY(BASS_Init);
CHECK_ENTRY(BASS_Start);
CHECK_ENTRY(BASS_Stop);
CHECK_ENTRY(BASS_Free);
CHECK_ENTRY(BASS_StreamCreateFile);
CHECK_ENTRY(BASS_StreamPlay);
CHECK_ENTRY(BASS_StreamFree);
CHECK_ENTRY(BASS_StreamGetLength);
CHECK_ENTRY(BASS_MusicLoad);
CHECK_ENTRY(BASS_MusicPlay);
CHECK_ENTRY(BASS_MusicFree);
CHECK_ENTRY(BASS_ChannelIsActive);
CHECK_ENTRY(BASS_ChannelStop);
CHECK_ENTRY(BASS_ChannelSetPosition);
CHECK_ENTRY(BASS_ChannelGetPosition);
CHECK_ENTRY(BASS_ChannelSetAttributes);
CHECK_ENTRY(BASS_ChannelGetAttributes);
CHECK_ENTRY(BASS_ChannelSetSync);
CHECK_ENTRY(BASS_ChannelRemoveSync);
CHECK_ENTRY(BASS_Set3DFactors);
CHECK_ENTRY(BASS_Set3DPosition);
CHECK_ENTRY(BASS_ChannelSet3DPosition);
CHECK_ENTRY(BASS_ChannelSet3DAttributes);
CHECK_ENTRY(BASS_SampleLoad);
CHECK_ENTRY(BASS_SamplePlay);
CHECK_ENTRY(BASS_SamplePlay3D);
CHECK_ENTRY(BASS_SampleFree);
CHECK_ENTRY(BASS_SampleGetInfo);
CHECK_ENTRY(BASS_SampleSetInfo);
CHECK_ENTRY(BASS_Apply3D);
CHECK_ENTRY(BASS_ErrorGetCode);
