/*
 * Streams a decoded audio source to OpenAL: FillQueue reads up to 1024 frames into each of four
 * buffers, converts and queues them, and Update takes back the played ones and refills them. The
 * AL source exists only while the voice plays, and resumePosition carries the place across the
 * gap. The queue member mirrors AL's own buffer queue in order, and positions and finished spans
 * are derived from it. Update has to come often enough, since four full buffers at 44100 Hz and
 * normal pitch last about 93 ms.
 */
#include "Platform/Audio/Voice.h"
#include <AL/alext.h>
#include <algorithm>

namespace {

// The library's space is left-handed, OpenAL's right-handed.
void SetVector(ALuint source, ALenum param, const BASS_3DVECTOR& v)
{
    alSource3f(source, param, v.x, v.y, -v.z);
}

} // namespace

CVoice::CVoice(std::unique_ptr<CAudioSource> source, bool is3D)
    : source(std::move(source)), is3D(is3D)
{
    // Clears any older error, so the check below judges alGenBuffers alone.
    alGetError();
    alGenBuffers(ALsizei(buffers.size()), buffers.data());
    if (alGetError() != AL_NO_ERROR)
        buffers.fill(0);
    // Buffers are taken from the back, so the reversed order hands out buffers[0] first. After a
    // failure the list holds zeros, but Play refuses an invalid voice before using them.
    freeBuffers.assign(buffers.rbegin(), buffers.rend());
    decoded.resize(BUFFER_FRAMES * 2);
    converted.resize(BUFFER_FRAMES * 2);
}

CVoice::~CVoice()
{
    // Must come first: AL refuses to delete buffers that are still queued on a source.
    ReleaseSource();
    if (IsValid())
        alDeleteBuffers(ALsizei(buffers.size()), buffers.data());
}

bool CVoice::Play(bool fromStart, float rolloff)
{
    if (playing && !fromStart)
        return true;
    if (playing)
        Stop();
    std::uint64_t start = fromStart ? 0 : resumePosition;
    if (start >= GetLength())
        start = 0;        // played to the end: play again
    // Seeking before the AL source is created means a failure here leaves nothing to release.
    if (!IsValid() || !source->Seek(start))
        return false;
    alGetError();
    alGenSources(1, &alSource);
    if (alGetError() != AL_NO_ERROR) {
        alSource = 0;
        return false;
    }
    decodePosition = start;
    drained = false;
    endPending = false;
    ApplySettings(rolloff);
    FillQueue();
    alSourcePlay(alSource);
    playing = true;
    return true;
}

void CVoice::Stop()
{
    if (!playing)
        return;
    // Read before the release, which empties the queue and deletes the source that GetPosition
    // depends on.
    resumePosition = GetPosition();
    ReleaseSource();
    playing = false;
}

bool CVoice::SetPosition(std::uint64_t frame, float rolloff)
{
    if (frame > GetLength())
        return false;
    const bool wasPlaying = playing;
    Stop();
    // Stop writes resumePosition itself, so the new value has to be stored after it.
    resumePosition = frame;
    return !wasPlaying || Play(false, rolloff);
}

std::uint64_t CVoice::GetPosition() const
{
    if (!playing)
        return resumePosition;
    if (queue.empty())
        return decodePosition;
    ALint offset = 0;
    alGetSourcei(alSource, AL_SAMPLE_OFFSET, &offset);
    // The offset counts from the head of the queue. With spans starting at 2048 and 3072, 1024
    // frames each, an offset of 1500 leaves 476 in the second and gives 3548. As each span has its
    // own start, a loop point between two entries does no harm.
    std::uint64_t rest = std::uint64_t(std::max(offset, 0));
    for (const Queued& entry : queue) {
        if (rest < entry.span.frames)
            return entry.span.start + rest;
        rest -= entry.span.frames;
    }
    return queue.back().span.start + queue.back().span.frames;
}

void CVoice::SetFrequency(std::uint32_t hz)
{
    frequency = hz;
    // Pitch is the ratio of rates: 22050 Hz on a 44100 Hz source gives 0.5.
    if (alSource)
        alSourcef(alSource, AL_PITCH, float(GetFrequency()) / float(GetNativeRate()));
}

void CVoice::SetVolume(int value)
{
    volume = value;
    if (alSource)
        alSourcef(alSource, AL_GAIN, float(volume) / 100.0f);
}

void CVoice::SetPan(int value)
{
    if (value == pan)
        return;
    pan = value;
    // The pan is mixed into the queued buffers: queue them again from the played position.
    if (playing && !is3D && GetPosition() < GetLength()) {
        // Stop saves the heard position and frees the queued buffers; Play decodes again from
        // there with the new pan. The rolloff passed is unused for a voice without 3D.
        Stop();
        Play(false, 0.0f);
    }
}

void CVoice::Apply3D(float rolloff)
{
    if (!is3D || !alSource)
        return;
    // Both other modes are relative to the listener; OFF also puts the voice at the origin with no
    // rolloff, so distance has no effect.
    const bool fixed = spatial.mode != BASS_3DMODE_NORMAL;
    alSourcei(alSource, AL_SOURCE_RELATIVE, fixed ? AL_TRUE : AL_FALSE);
    SetVector(alSource, AL_POSITION, spatial.mode == BASS_3DMODE_OFF ? BASS_3DVECTOR{} : spatial.position);
    alSourcef(alSource, AL_REFERENCE_DISTANCE, spatial.minDistance);
    alSourcef(alSource, AL_MAX_DISTANCE, spatial.maxDistance);
    alSourcef(alSource, AL_ROLLOFF_FACTOR, spatial.mode == BASS_3DMODE_OFF ? 0.0f : rolloff);
    alSourcef(alSource, AL_CONE_INNER_ANGLE, float(spatial.insideAngle));
    alSourcef(alSource, AL_CONE_OUTER_ANGLE, float(spatial.outsideAngle));
    alSourcef(alSource, AL_CONE_OUTER_GAIN, float(spatial.outsideVolume) / 100.0f);
    SetVector(alSource, AL_DIRECTION, spatial.orientation);
    SetVector(alSource, AL_VELOCITY, spatial.velocity);
}

void CVoice::Update(std::vector<PlayedSpan>& finished)
{
    if (!playing)
        return;
    ALint processed = 0;
    alGetSourcei(alSource, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !queue.empty(); processed--) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(alSource, 1, &buffer);
        // AL returns buffers in the order they were queued, so the front entry describes the one
        // just removed.
        finished.push_back(queue.front().span);
        freeBuffers.push_back(queue.front().buffer);
        queue.pop_front();
    }
    if (endPending) {
        finished.push_back({decodePosition, 0, true});
        endPending = false;
    }
    FillQueue();
    ALint state = AL_STOPPED;
    alGetSourcei(alSource, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return;
    if (!queue.empty()) {
        alSourcePlay(alSource);     // ran dry while the mixer was late
        return;
    }
    // Leaves the position at the end, which the next Play turns into a start from 0.
    resumePosition = GetLength();
    ReleaseSource();
    playing = false;
}

void CVoice::FillQueue()
{
    while (!freeBuffers.empty() && !drained) {
        std::size_t frames = ReadFrames();
        if (frames == 0) {
            MarkEnd();
            if (!loop || GetLength() == 0 || !source->Seek(0)) {
                drained = true;
                break;
            }
            decodePosition = 0;
            frames = ReadFrames();
            // A second empty read straight after rewinding ends the voice; otherwise a looping
            // source that yields nothing would spin here forever.
            if (frames == 0) {
                drained = true;
                break;
            }
        }
        const ALuint buffer = freeBuffers.back();
        freeBuffers.pop_back();
        ConvertAndUpload(buffer, frames);
        alSourceQueueBuffers(alSource, 1, &buffer);
        // The span records where its frames began, so it is stored before decodePosition moves on.
        queue.push_back({{decodePosition, frames, false}, buffer});
        decodePosition += frames;
    }
}

std::size_t CVoice::ReadFrames()
{
    const std::uint32_t channels = source->GetChannels();
    std::size_t frames = 0;
    // Read may return less than asked, so it is repeated until the block is full or nothing comes;
    // a short block is the tail before the end.
    while (frames < BUFFER_FRAMES) {
        const std::size_t got = source->Read(decoded.data() + frames * channels, BUFFER_FRAMES - frames);
        if (got == 0)
            break;
        frames += got;
    }
    return frames;
}

void CVoice::ConvertAndUpload(ALuint buffer, std::size_t frames)
{
    const bool stereoIn = source->GetChannels() == 2;
    const std::int16_t* in = decoded.data();
    std::int16_t* out = converted.data();
    if (is3D) {
        for (std::size_t i = 0; i < frames; i++)
            out[i] = stereoIn ? std::int16_t((in[2 * i] + in[2 * i + 1]) / 2) : in[i];
    } else {
        // Only the side away from the pan is lowered: 30 gives left 70 and right 100, -40 gives
        // left 100 and right 60. No factor exceeds 100, so the products fit 16 bits again.
        const int left = pan > 0 ? 100 - pan : 100;
        const int right = pan < 0 ? 100 + pan : 100;
        for (std::size_t i = 0; i < frames; i++) {
            const int l = stereoIn ? in[2 * i] : in[i];
            const int r = stereoIn ? in[2 * i + 1] : in[i];
            out[2 * i] = std::int16_t(l * left / 100);
            out[2 * i + 1] = std::int16_t(r * right / 100);
        }
    }
    const std::size_t values = is3D ? frames : frames * 2;
    alBufferData(buffer, is3D ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, out,
                 ALsizei(values * sizeof(std::int16_t)), ALsizei(source->GetRate()));
}

void CVoice::MarkEnd()
{
    // An end found while audio is still queued is marked on the last span, so Update passes it on
    // once that span has been played, not when it was decoded.
    if (queue.empty())
        endPending = true;
    else
        queue.back().span.reachedEnd = true;
}

void CVoice::ApplySettings(float rolloff)
{
    alSourcef(alSource, AL_GAIN, float(volume) / 100.0f);
    alSourcef(alSource, AL_PITCH, float(GetFrequency()) / float(GetNativeRate()));
    if (is3D) {
        Apply3D(rolloff);
        return;
    }
    // Pins the source to the listener without damping, and asks for its two channels to go to the
    // speakers unprocessed.
    alSourcei(alSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(alSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(alSource, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(alSource, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

void CVoice::ReleaseSource()
{
    if (!alSource)
        return;
    // AL rejects a buffer change on a playing source, so it is stopped first. Setting buffer 0
    // then detaches the whole queue, and its buffers can go back to the free list for the next
    // Play.
    alSourceStop(alSource);
    alSourcei(alSource, AL_BUFFER, 0);
    alDeleteSources(1, &alSource);
    alSource = 0;
    for (const Queued& entry : queue)
        freeBuffers.push_back(entry.buffer);
    queue.clear();
}
