/*
 * Synthesises the show's audio from seeds and formulas, with no recorded material: a stereo song,
 * three mono effects and a four-channel tracker module. The song and effects are summed as floats,
 * scaled to a chosen peak by Normalise and returned as 16-bit samples, which EncodeMp3
 * (interleaved stereo) or MakeWav (mono) turns into file bytes. MakeModule shares the chord tables
 * with the song but writes its bytes directly, since a module carries notes and short samples
 * instead of finished sound. Random choices come from seeded generators, so the order in which
 * numbers are drawn is part of the result: an added or moved draw changes what follows it.
 */
#include "AssetMaker/Music.h"
#include "AssetMaker/Pictures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <lame/lame.h>

namespace {

constexpr f32 PI = 3.14159265358979f;

// Equal temperament around note 69 = 440 Hz, twelve steps to the octave: 57 gives 440 * 2^-1 = 220
// Hz.
f32 NoteFrequency(f32 midi)
{
    return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f);
}

// Minor key, one chord per bar: i - VI - III - VII.
const i32 CHORD_ROOTS[4] = {0, 8, 3, 10};
// Semitones above the key's root. Each row starts with its entry in CHORD_ROOTS, so change both
// together. MakeModule packs the distances from the first tone into four bits each, so they must
// stay below 16: {8, 12, 15} gives 4 and 7, a major chord.
const i32 CHORD_TONES[4][3] = {{0, 3, 7}, {8, 12, 15}, {3, 7, 10}, {10, 14, 17}};

enum class Voice { Pad, Bass, Pluck, Kick, Snare, Hat };

// One sound for CMixer::Play. The tonal voices start their release after length and ring on for a
// short tail; the drums ignore frequency, have a fixed decay and use length only to bound how long
// they are computed.
struct Note {
    u32   start;        // sample
    u32   length;       // samples
    f32   frequency;
    f32   level;
    f32   pan;          // -1 left .. 1 right
    Voice voice;
};

// Two float channels into which notes are added. Sums may exceed 1 because Normalise scales them
// at the end.
class CMixer {
public:
    // The noise seed is fixed, so two mixers given the same notes in the same order produce the
    // same samples.
    CMixer(u32 frames, u32 rate) : rate(rate), left(frames, 0.0f), right(frames, 0.0f), noise(7) {}

    // Adds one note to what is already there, sample by sample, with its oscillator and filter
    // state starting from zero. Notes may be played in any time order, but snares and hats draw
    // from one shared noise stream, so reordering them changes their noise.
    void Play(const Note& n)
    {
        // Equal-power panning: the squares of the two gains add up to 1. Centre gives 0.707 on
        // both sides, pan 0.6 gives 0.447 left and 0.894 right. A pan outside -1..1 would take the
        // root of a negative number.
        const f32 gl = std::sqrt(0.5f * (1.0f - n.pan)), gr = std::sqrt(0.5f * (1.0f + n.pan));
        f32 phase = 0, phase2 = 0, phase3 = 0, low = 0;
        const f32 dt = 1.0f / f32(rate);
        // Time for the release after the held part. The pad falls by exp(-6t), so it needs half a
        // second to reach about 5%; the others get a twentieth.
        const u32 tail = n.voice == Voice::Pad ? rate / 2 : rate / 20;
        // A note that runs past the end of the buffer is cut there, so callers need not shorten
        // the last ones.
        for (u32 i = 0; i < n.length + tail && n.start + i < left.size(); ++i) {
            const f32 t = f32(i) * dt, held = f32(n.length) * dt;
            f32 s = 0;
            switch (n.voice) {
            case Voice::Pad: {
                const f32 env = std::min(1.0f, t / 0.6f) * (t < held ? 1.0f : std::exp(-(t - held) * 6.0f));
                // Phases count cycles, not radians. The second saw is 0.6% sharp, so the pair
                // beats slowly, and the sub runs just under half the frequency.
                phase += n.frequency * dt;
                phase2 += n.frequency * 1.006f * dt;
                phase3 += n.frequency * 0.497f * dt;
                const f32 saw = (phase - std::floor(phase)) * 2 - 1 + (phase2 - std::floor(phase2)) * 2 - 1;
                const f32 sub = std::sin(phase3 * 2 * PI);
                // One-pole low-pass: low moves 6% of the way to the input at each sample. The
                // share is per sample, not per second, so another rate would change the timbre.
                low += (saw - low) * 0.06f;
                s = (low * 0.5f + sub * 0.3f) * env;
                break;
            }
            case Voice::Bass: {
                const f32 env = std::exp(-t * 5.0f) * (t < held ? 1.0f : std::exp(-(t - held) * 40.0f));
                phase += n.frequency * dt;
                const f32 saw = (phase - std::floor(phase)) * 2 - 1;
                // The filter opens at 0.29 and closes towards 0.04, which gives the note a bright
                // attack and a dull body.
                const f32 cutoff = 0.04f + 0.25f * std::exp(-t * 18.0f);
                low += (saw - low) * cutoff;
                s = (low + std::sin(phase * 2 * PI) * 0.6f) * env;
                break;
            }
            case Voice::Pluck: {
                const f32 env = std::exp(-t * 9.0f) * (t < held ? 1.0f : std::exp(-(t - held) * 30.0f));
                phase += n.frequency * dt;
                const f32 frac = phase - std::floor(phase);
                // A pulse that is high for 30% of the cycle.
                const f32 square = frac < 0.3f ? 1.0f : -1.0f;
                low += (square - low) * (0.08f + 0.5f * std::exp(-t * 25.0f));
                s = low * env;
                break;
            }
            case Voice::Kick: {
                // The pitch drops from 165 Hz towards 45 Hz. Adding up the phase keeps the wave
                // continuous while the frequency changes; computing it as frequency times t would
                // not follow the sweep.
                phase += (45.0f + 120.0f * std::exp(-t * 30.0f)) * dt;
                s = std::sin(phase * 2 * PI) * std::exp(-t * 7.0f) * 1.4f;
                break;
            }
            case Voice::Snare: {
                const f32 white = noise.Unit() * 2 - 1;
                phase += 190.0f * dt;
                s = (white * 0.8f + std::sin(phase * 2 * PI) * 0.4f) * std::exp(-t * 16.0f);
                break;
            }
            case Voice::Hat: {
                const f32 white = noise.Unit() * 2 - 1;
                // Here low holds the previous noise value, so the difference of neighbouring
                // samples acts as a high-pass.
                s = (white - low) * std::exp(-t * 60.0f);
                low = white;
                break;
            }
            }
            left[n.start + i] += s * n.level * gl;
            right[n.start + i] += s * n.level * gr;
        }
    }

    // A stereo echo on the plucks' bus.
    void Echo(std::vector<f32>& busLeft, std::vector<f32>& busRight, u32 delay, f32 feedback)
    {
        // Works in place and forwards, so it reads samples that already hold echoes, and the
        // repeats swap sides: a left sample returns on the right at 0.35 after one delay and on
        // the left at 0.1225 after two, with feedback 0.35. Both buses must be equally long.
        for (size_t i = delay; i < busLeft.size(); ++i) {
            busLeft[i] += busRight[i - delay] * feedback;
            busRight[i] += busLeft[i - delay] * feedback;
        }
    }

    u32              rate;
    // Always equally long; Play checks its position against left only. RenderSong reads and writes
    // them directly.
    std::vector<f32> left, right;
    CSeeded          noise;
};

// Clamps before rounding, so a value beyond full scale saturates instead of wrapping round.
i16 ToSample(f32 v)
{
    return i16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// Scales so that the loudest sample lands on peakLevel. With right given, the output is
// interleaved left, right and one gain serves both, which keeps the stereo balance; right must
// then be as long as left. A null right gives mono.
std::vector<i16> Normalise(const std::vector<f32>& left, const std::vector<f32>* right, f32 peakLevel)
{
    // The small floor keeps silence from dividing by zero; silent input stays zero.
    f32 peak = 1e-6f;
    for (f32 v : left)
        peak = std::max(peak, std::fabs(v));
    if (right)
        for (f32 v : *right)
            peak = std::max(peak, std::fabs(v));
    const f32 gain = peakLevel / peak;
    std::vector<i16> out;
    out.reserve(left.size() * (right ? 2 : 1));
    for (size_t i = 0; i < left.size(); ++i) {
        out.push_back(ToSample(left[i] * gain));
        if (right)
            out.push_back(ToSample((*right)[i] * gain));
    }
    return out;
}

// Low byte first, as WAV wants; the module's words go through PutU16BigEndian.
void PutU16(std::vector<u8>& out, u32 v)
{
    out.push_back(u8(v));
    out.push_back(u8(v >> 8));
}

void PutU32(std::vector<u8>& out, u32 v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Writes exactly size bytes: longer text is cut, shorter text is filled with zeros. Text that
// fills the field gets no terminator.
void PutText(std::vector<u8>& out, const std::string& text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? u8(text[i]) : 0);
}

}   // namespace

// Places notes on a grid of sixteenths, sixteen to a bar, then echoes the plucks, mixes, fades and
// normalises in that order. Normalising last sets the peak on what is heard after the fades.
std::vector<i16> RenderSong(const SongRecipe& recipe)
{
    // Written as negated ranges so that a NaN, which fails each comparison, is refused too.
    if (!(recipe.seconds > 1.0f && recipe.seconds < 600.0f) || !(recipe.tempo >= 40.0f && recipe.tempo <= 240.0f))
        throw std::runtime_error("song needs 1..600 seconds and a tempo of 40..240");
    const u32 frames = u32(recipe.seconds * f32(SONG_RATE));
    const f32 stepSeconds = 60.0f / recipe.tempo / 4.0f;    // sixteenth notes
    // Cut to whole samples, so notes start at exact multiples of step and rounding never builds
    // up. At tempo 120 a step is 60 / 120 / 4 = 0.125 s.
    const u32 step = u32(stepSeconds * f32(SONG_RATE));
    const u32 steps = frames / step;
    // Plucks get a mixer of their own so that the echo touches nothing else.
    CMixer mix(frames, SONG_RATE), plucks(frames, SONG_RATE);
    CSeeded random(recipe.seed);
    const u32 patternSeed = random.Next();
    // Decides from the pattern seed, the step and a salt, with a fresh generator each time. A
    // decision that is skipped therefore shifts no other one; a new kind of decision needs its own
    // salt.
    auto chance = [&](u32 s, u32 salt, f32 p) {
        CSeeded pick(patternSeed ^ (s * 2654435761u) ^ salt);
        return pick.Unit() < p;
    };
    const f32 root = f32(recipe.root);
    const u32 introBars = 2, outroSteps = 16;
    for (u32 s = 0; s < steps; ++s) {
        const u32 bar = s / 16, beatStep = s % 16;
        const u32 chord = bar % 4;
        const u32 at = s * step;
        // The first two bars and the last sixteen steps carry pads alone. With 100 steps the outro
        // starts at step 84, which need not be the start of a bar.
        const bool intro = bar < introBars, outro = s + outroSteps >= steps;
        if (beatStep == 0)
            for (u32 i = 0; i < 3; ++i)
                mix.Play({at, step * 16, NoteFrequency(root + 24 + f32(CHORD_TONES[chord][i])), 0.16f,
                          (f32(i) - 1.0f) * 0.6f, Voice::Pad});
        if (intro || outro)
            continue;
        if (beatStep % 2 == 0) {
            // Only steps 6 and 14 of a bar may jump an octave.
            const f32 octave = (beatStep % 8 == 6 && chance(s, 1, 0.6f)) ? 12.0f : 0.0f;
            mix.Play({at, step, NoteFrequency(root + f32(CHORD_ROOTS[chord]) + octave), 0.5f, 0.0f, Voice::Bass});
        }
        // Breaks up the plain up-and-down order: steps 0 to 5 give tones 0, 2, 1, 1, 0, 2.
        const u32 arpIndex = (s * 5 + (s / 3)) % 3;
        if (chance(s, 2, 0.8f))
            plucks.Play({at, step, NoteFrequency(root + 36 + f32(CHORD_TONES[chord][arpIndex]) + (beatStep >= 8 ? 12.0f : 0.0f)),
                         0.22f, (s % 2 == 0) ? -0.5f : 0.5f, Voice::Pluck});
        // "drive" kicks on each beat, "steady" on beats one and three with an occasional extra at
        // step 10. Any other word gets one kick a bar, and only "calm" also drops the snare.
        const bool kick = recipe.drums == "drive" ? beatStep % 4 == 0
                        : recipe.drums == "steady" ? (beatStep == 0 || beatStep == 8 || (beatStep == 10 && chance(s, 3, 0.5f)))
                        : beatStep == 0;
        if (kick)
            mix.Play({at, step * 2, 0, 0.8f, 0.0f, Voice::Kick});
        if (recipe.drums != "calm" && (beatStep == 4 || beatStep == 12))
            mix.Play({at, step * 2, 0, 0.35f, 0.1f, Voice::Snare});
        if (beatStep % 2 == 0 || (recipe.drums == "drive" && chance(s, 4, 0.5f)))
            mix.Play({at, step, 0, beatStep % 4 == 2 ? 0.22f : 0.12f, -0.3f, Voice::Hat});
    }
    // Three sixteenths of delay keep the repeats on the grid. This must follow the last pluck, or
    // later notes would have no echo.
    plucks.Echo(plucks.left, plucks.right, step * 3, 0.35f);
    for (u32 i = 0; i < frames; ++i) {
        const f32 t = f32(i) / f32(SONG_RATE);
        // One second in and two seconds out, taken as the smaller value where they overlap in a
        // short song. The echoes are mixed in first, so they fade as well.
        const f32 fade = std::min({1.0f, t / 1.0f, (recipe.seconds - t) / 2.0f});
        mix.left[i] = (mix.left[i] + plucks.left[i]) * std::max(0.0f, fade);
        mix.right[i] = (mix.right[i] + plucks.right[i]) * std::max(0.0f, fade);
    }
    return Normalise(mix.left, &mix.right, 0.89f);
}

// Takes interleaved stereo and returns constant-bitrate frames. The encoder handle is closed on
// the failing LAME calls before they throw; an odd last value in stereo is ignored.
std::vector<u8> EncodeMp3(const std::vector<i16>& stereo, u32 rate, u32 kbps)
{
    lame_global_flags* lame = lame_init();
    if (!lame)
        throw std::runtime_error("LAME does not start");
    lame_set_in_samplerate(lame, int(rate));
    lame_set_out_samplerate(lame, int(rate));
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_brate(lame, int(kbps));
    lame_set_VBR(lame, vbr_off);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 0);     // no info frame: plain frames only
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("LAME refuses the settings");
    }
    const size_t frames = stereo.size() / 2;
    // LAME asks for room of 1.25 times the samples plus 7200 bytes per call. For a full chunk that
    // is 8192 * 5 / 4 + 7200 = 17440, checked again before each call.
    std::vector<u8> out(frames * 5 / 4 + 7200 + 65536);
    size_t used = 0;
    const size_t chunk = 8192;
    for (size_t at = 0; at < frames; at += chunk) {
        const int count = int(std::min(chunk, frames - at));
        if (out.size() - used < size_t(count) * 5 / 4 + 7200)
            out.resize(out.size() * 2);
        // The count is per channel, so the read position advances two values for each frame. LAME
        // declares the input as non-const, hence the cast.
        const int written = lame_encode_buffer_interleaved(lame, const_cast<short*>(stereo.data() + at * 2), count,
                                                           out.data() + used, int(out.size() - used));
        if (written < 0) {
            lame_close(lame);
            throw std::runtime_error("LAME fails to encode");
        }
        used += size_t(written);
    }
    // The flush writes what the encoder still holds back and needs up to 7200 bytes of its own.
    if (out.size() - used < 7200)
        out.resize(used + 7200);
    const int tail = lame_encode_flush(lame, out.data() + used, int(out.size() - used));
    lame_close(lame);
    if (tail < 0)
        throw std::runtime_error("LAME fails to encode");
    out.resize(used + size_t(tail));
    return out;
}

// A bell arpeggio over two beats; every note has died away before the loop point.
std::vector<i16> RenderJingle(u32 seed, f32 seconds)
{
    const u32 frames = u32(seconds * f32(SAMPLE_RATE));
    std::vector<f32> out(frames, 0.0f);
    CSeeded random(seed);
    const i32 root = 69 + i32(random.Next() % 5);
    const i32 tones[6] = {0, 7, 12, 15, 19, 24};
    const u32 notes = 6;
    for (u32 n = 0; n < notes; ++n) {
        // Starts lie an eighth of the length apart, so the last note, at 5/8, still has 3/8 of the
        // time to ring.
        const u32 start = frames * n / (notes + 2);
        const f32 f = NoteFrequency(f32(root + tones[(n * 3 + seed) % 6]));
        for (u32 i = start; i < frames; ++i) {
            const f32 t = f32(i - start) / f32(SAMPLE_RATE);
            const f32 env = std::exp(-t * 6.0f) * std::min(1.0f, t * 400.0f);
            // Frequency modulation at 3.5 times the note's pitch gives the metallic overtones. Its
            // depth fades faster than the loudness, so a note ends as nearly a plain sine.
            const f32 mod = std::sin(2 * PI * f * 3.5f * t) * 2.0f * std::exp(-t * 10.0f);
            out[i] += std::sin(2 * PI * f * t + mod) * env * 0.4f;
        }
    }
    // A ramp over the last 50 ms brings whatever still rings close to zero, against a click at the
    // loop point.
    for (u32 i = 0; i < frames; ++i) {
        const f32 t = f32(frames - i) / f32(SAMPLE_RATE);
        out[i] *= std::min(1.0f, t / 0.05f);
    }
    return Normalise(out, nullptr, 0.8f);
}

// Key clicks at uneven spacing, like someone typing.
std::vector<i16> RenderTyping(u32 seed, f32 seconds)
{
    const u32 frames = u32(seconds * f32(SAMPLE_RATE));
    std::vector<f32> out(frames, 0.0f);
    CSeeded random(seed);
    u32 at = 0;
    while (at < frames) {
        const f32 pitch = 1800.0f + random.Unit() * 1400.0f, level = 0.5f + random.Unit() * 0.5f;
        // At most 40 ms, less than the smallest gap of about 71 ms, so clicks never overlap; the
        // last one is cut at the end.
        const u32 length = std::min(frames - at, SAMPLE_RATE / 25);
        f32 low = 0;
        for (u32 i = 0; i < length; ++i) {
            const f32 t = f32(i) / f32(SAMPLE_RATE);
            const f32 white = random.Unit() * 2 - 1;
            low += (white - low) * 0.3f;
            out[at + i] += (low * 0.7f + std::sin(2 * PI * pitch * t) * 0.5f) * std::exp(-t * 180.0f) * level;
        }
        // The next click follows after 1/14 s plus a random part below 1/9 s, roughly 71 to 182
        // ms.
        at += SAMPLE_RATE / 14 + random.Next() % (SAMPLE_RATE / 9);
    }
    return Normalise(out, nullptr, 0.7f);
}

// A low rumble of filtered noise over a hum, for things flying past. The noise
// is filtered twice round the loop and the hum and swell go a whole number of
// times round it, so the loop point is not heard.
std::vector<i16> RenderRumble(u32 seed, f32 seconds)
{
    const u32 frames = u32(seconds * f32(SAMPLE_RATE));
    std::vector<f32> noise(frames), out(frames, 0.0f);
    CSeeded random(seed);
    for (f32& n : noise)
        n = random.Unit() * 2 - 1;
    f32 low = 0, lower = 0;
    // The first lap only brings the filters to the state they have at the end of the noise. The
    // second starts from there and is kept, so its first sample follows on from its last.
    for (u32 lap = 0; lap < 2; ++lap)
        for (u32 i = 0; i < frames; ++i) {
            low += (noise[i] - low) * 0.03f;
            lower += (low - lower) * 0.03f;
            if (lap == 1)
                out[i] = lower;
        }
    const f32 loop = f32(frames) / f32(SAMPLE_RATE);
    // Moves 48 Hz to the nearest pitch with whole cycles in the loop: for 2.5 s, 48 * 2.5 = 120
    // fits already; for 2.51 s, 120.48 becomes 120 cycles, or 47.81 Hz. The third harmonic then
    // fits too.
    const f32 hum = std::round(48.0f * loop) / loop;
    for (u32 i = 0; i < frames; ++i) {
        const f32 t = f32(i) / f32(SAMPLE_RATE);
        const f32 swell = 0.65f + 0.35f * std::sin(2 * PI * 2.0f * t / loop);
        out[i] = (out[i] * 8.0f + 0.2f * std::sin(2 * PI * hum * t) + 0.1f * std::sin(2 * PI * 3 * hum * t)) * swell;
    }
    return Normalise(out, nullptr, 0.7f);
}

// Builds the 44-byte RIFF header and appends the samples, low byte first.
std::vector<u8> MakeWav(const std::vector<i16>& mono, u32 rate)
{
    std::vector<u8> out;
    const u32 dataBytes = u32(mono.size() * 2);
    PutText(out, "RIFF", 4);
    // Counts the bytes after this field: 36 of header and then the data.
    PutU32(out, 36 + dataBytes);
    PutText(out, "WAVE", 4);
    PutText(out, "fmt ", 4);
    PutU32(out, 16);
    PutU16(out, 1);             // PCM
    PutU16(out, 1);             // mono
    PutU32(out, rate);
    // Bytes per second, then bytes per sample frame and bits per sample; the three must agree for
    // 16-bit mono.
    PutU32(out, rate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    PutText(out, "data", 4);
    PutU32(out, dataBytes);
    for (i16 s : mono)
        PutU16(out, u16(s));
    return out;
}

namespace {

// Amiga periods of the notes C-1 .. B-3.
const u16 PERIODS[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                         428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                         214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// One instrument of the module. Data needs an even length because the header counts 16-bit words;
// volume runs from 0 to 64.
struct ModSample {
    std::string     name;
    std::vector<i8> data;
    u8              volume;
    bool            loop;
};

void PutU16BigEndian(std::vector<u8>& out, u32 v)
{
    out.push_back(u8(v >> 8));
    out.push_back(u8(v));
}

// The order fixes the numbers that MakeModule's cells use, counted from 1: lead, bass, pad, kick,
// snare.
std::vector<ModSample> ModSamples(u32 seed)
{
    std::vector<ModSample> samples;
    // Repeats whole cycles, so a loop over the complete sample joins without a step. Lead, bass
    // and pad come to 256 bytes each, but the bass cycle is twice as long and sounds an octave
    // lower for the same note.
    auto cycle = [](u32 length, u32 repeats, auto wave) {
        std::vector<i8> data;
        for (u32 r = 0; r < repeats; ++r)
            for (u32 i = 0; i < length; ++i)
                data.push_back(i8(std::lround(std::clamp(wave(f32(i) / f32(length)), -1.0f, 1.0f) * 120.0f)));
        return data;
    };
    samples.push_back({"zinnia lead", cycle(32, 8, [](f32 x) { return x < 0.3f ? 0.8f : -0.8f; }), 40, true});
    samples.push_back({"zinnia bass", cycle(64, 4, [](f32 x) { return 1.0f - 2.0f * x; }), 56, true});
    samples.push_back({"zinnia pad", cycle(32, 8, [](f32 x) { return x < 0.5f ? 4 * x - 1 : 3 - 4 * x; }), 34, true});
    std::vector<i8> kick, snare;
    CSeeded random(seed);
    f32 phase = 0;
    for (u32 i = 0; i < 2400; ++i) {
        // The drums are computed at 8287 samples a second, which makes the kick about 0.29 s long.
        const f32 t = f32(i) / 8287.0f;
        phase += (50.0f + 160.0f * std::exp(-t * 25.0f)) / 8287.0f;
        kick.push_back(i8(std::lround(std::sin(phase * 2 * PI) * std::exp(-t * 8.0f) * 125.0f)));
    }
    for (u32 i = 0; i < 1800; ++i) {
        const f32 t = f32(i) / 8287.0f;
        snare.push_back(i8(std::lround((random.Unit() * 2 - 1) * std::exp(-t * 18.0f) * 110.0f)));
    }
    samples.push_back({"zinnia kick", kick, 64, false});
    samples.push_back({"zinnia snare", snare, 48, false});
    return samples;
}

}   // namespace

// A 4-channel "M.K." module: bass, lead arpeggio, pad/chords, drums.
std::vector<u8> MakeModule(const std::string& title, u32 seed, u32 patterns)
{
    if (patterns == 0 || patterns > 64)
        throw std::runtime_error("module needs 1..64 patterns");
    const std::vector<ModSample> samples = ModSamples(seed);
    std::vector<u8> out;
    PutText(out, title, 20);
    for (u32 i = 0; i < 31; ++i) {
        if (i < samples.size()) {
            const ModSample& s = samples[i];
            PutText(out, s.name, 22);
            PutU16BigEndian(out, u32(s.data.size() / 2));
            out.push_back(0);                   // finetune
            out.push_back(s.volume);
            PutU16BigEndian(out, 0);            // loop start
            // A loop length of one word means no loop. A looped sample repeats from its start over
            // its whole length.
            PutU16BigEndian(out, s.loop ? u32(s.data.size() / 2) : 1);
        } else {
            PutText(out, "", 22);
            PutU16BigEndian(out, 0);
            out.push_back(0);
            out.push_back(0);
            PutU16BigEndian(out, 0);
            PutU16BigEndian(out, 1);
        }
    }
    out.push_back(u8(patterns));
    out.push_back(127);
    // Patterns play once each, in order. Unused entries are 0 because players take the number of
    // stored patterns from the highest entry in this table.
    for (u32 i = 0; i < 128; ++i)
        out.push_back(u8(i < patterns ? i : 0));
    PutText(out, "M.K.", 4);
    CSeeded random(seed);
    // Packs a channel's four bytes, with the sample number split over the first and third and the
    // period over the first two. Sample 1 at note 12 has period 428 = 0x1AC and gives 01 AC 10 00.
    // A negative note writes period 0, which starts nothing.
    auto cell = [&](u32 sample, i32 note, u32 effect, u32 parameter) {
        const u32 period = note < 0 ? 0 : PERIODS[std::clamp(note, 0, 35)];
        out.push_back(u8((sample & 0xF0) | (period >> 8)));
        out.push_back(u8(period & 0xFF));
        out.push_back(u8(((sample & 0x0F) << 4) | effect));
        out.push_back(u8(parameter));
    };
    // Notes count from C-1 = 0; the key is A minor.
    const i32 key = 9;
    // Each row must write exactly four cells, one per channel in a fixed order, so every branch
    // below emits one even when its channel rests. A pattern is thus 64 * 4 * 4 = 1024 bytes and
    // runs through the four chords once, sixteen rows each.
    for (u32 p = 0; p < patterns; ++p)
        for (u32 row = 0; row < 64; ++row) {
            const u32 bar = (p * 4 + row / 16) % 4, beat = row % 16;
            const i32 chordRoot = key + CHORD_ROOTS[bar];
            // Bass: eighth notes, an octave jump now and then.
            if (beat % 2 == 0 && p > 0)
                cell(2, chordRoot % 12 + ((beat == 6 || beat == 14) && random.Next() % 2 ? 12 : 0), 0, 0);
            else
                cell(0, -1, 0, 0);
            // Lead arpeggio, an octave up from the second pattern on.
            if (beat % 2 == 0 || random.Next() % 3 == 0)
                cell(1, std::min(35, 12 + key + CHORD_TONES[bar][(row * 2 + p) % 3] % 12 + (p > 1 ? 12 : 0)), 0, 0);
            else
                cell(0, -1, 0, 0);
            // Chords: the pad on the bar, arpeggiated by effect 0.
            if (beat == 0) {
                // Effect 0 cycles between the note and two offsets in semitones, one in each half
                // of the parameter: the minor chord {0, 3, 7} gives 0x37, the others 0x47.
                const u32 third = u32(CHORD_TONES[bar][1] - CHORD_TONES[bar][0]), fifth = u32(CHORD_TONES[bar][2] - CHORD_TONES[bar][0]);
                cell(3, 12 + chordRoot % 12, 0x0, third << 4 | fifth);
            } else {
                const u32 third = u32(CHORD_TONES[bar][1] - CHORD_TONES[bar][0]), fifth = u32(CHORD_TONES[bar][2] - CHORD_TONES[bar][0]);
                // No sample and no period, so the pad keeps sounding; the effect is repeated
                // because it acts only on rows that carry it.
                out.push_back(0);
                out.push_back(0);
                out.push_back(0x00);
                out.push_back(u8(third << 4 | fifth));
            }
            // Drums: kick on the beat, snare on two and four.
            if (beat % 4 == 0)
                cell(4, 12, 0, 0);
            else if (beat % 8 == 4 && p > 0)
                cell(5, 12, 0, 0);
            else
                cell(0, -1, 0, 0);
        }
    // Must follow the order of the headers, whose lengths tell the player where each sample
    // begins. The empty slots have length 0 and add nothing.
    for (const ModSample& s : samples)
        for (i8 v : s.data)
            out.push_back(u8(v));
    return out;
}
