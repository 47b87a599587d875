#include "Music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace zv::assetgen {

namespace {

constexpr int BARS = 8;
constexpr int STEPS_PER_BAR = 16;  // sixteenth notes

using Scale = std::array<int, 7>;
constexpr Scale MAJOR{0, 2, 4, 5, 7, 9, 11};
constexpr Scale MINOR{0, 2, 3, 5, 7, 8, 10};
constexpr Scale DORIAN{0, 2, 3, 5, 7, 9, 10};
constexpr Scale MIXOLYDIAN{0, 2, 4, 5, 7, 9, 10};

// A drum groove: one character per sixteenth of a bar, 'x' for a hit.
struct Groove {
    std::string_view kick;
    std::string_view snare;
    std::string_view hat;
};

constexpr Groove POP{"x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x."};
constexpr Groove DRIVE{"x...x...x...x...", "....x.......x...", "..x...x...x...x."};
constexpr Groove SHUFFLE{"x.....x.x.......", "....x.......x...", "x..x..x.x..x..x."};
constexpr Groove BOSSA{"x..x..x.x..x..x.", "..x..x....x..x..", "xxxxxxxxxxxxxxxx"};
constexpr Groove BAIAO{"x..x....x..x....", "....x.......x...", "x.xxx.xxx.xxx.xx"};
constexpr Groove HALF{"x.........x.....", "........x.......", "x...x...x...x..."};
constexpr Groove TRIBAL{"x.....x...x.....", "....x.......x..x", "x.x.x.x.x.x.x.x."};

// How a bass line moves under one chord: (sixteenth, length in sixteenths, interval above the
// chord's root in semitones).
struct BassNote {
    int step;
    int length;
    int interval;
};
using BassLine = std::vector<BassNote>;

const BassLine BASS_QUARTERS{{0, 3, 0}, {4, 3, 0}, {8, 3, 7}, {12, 3, 0}};
const BassLine BASS_EIGHTHS{{0, 2, 0}, {2, 2, 12},  {4, 2, 0},  {6, 2, 12},
                            {8, 2, 0}, {10, 2, 12}, {12, 2, 0}, {14, 2, 12}};
const BassLine BASS_ROOT_FIFTH{{0, 6, 0}, {6, 2, 7}, {8, 6, 0}, {14, 2, 7}};
const BassLine BASS_LONG{{0, 14, 0}, {14, 2, 7}};

// A voice of the synthesiser: its wave, loudness curve and filter.
struct Voice {
    Wave wave;
    Envelope envelope;
    double cutoff;        // low-pass cutoff in Hz
    double cutoff_sweep;  // added to the cutoff at the envelope's peak
    double detune_cents;  // a second oscillator this far apart thickens the sound (0: none)
    double gain;
};

// Everything that tells one piece from another.
struct Song {
    std::uint64_t seed;
    double bpm;
    int root;  // MIDI note of the key's tonic, in the bass octave
    Scale scale;
    std::array<int, BARS> chords;  // scale degree of each bar's chord, 0 the tonic
    Groove groove;
    const BassLine* bass;
    Voice lead;
    Voice bass_voice;
    bool arpeggio;
};

const Voice BRIGHT_LEAD{Wave::SQUARE, {0.005, 0.12, 0.55, 0.12}, 2600, 2400, 6, 0.26};
const Voice SAW_LEAD{Wave::SAW, {0.004, 0.15, 0.5, 0.1}, 1800, 3000, 8, 0.24};
const Voice SOFT_LEAD{Wave::TRIANGLE, {0.01, 0.2, 0.6, 0.18}, 3000, 1000, 4, 0.42};
const Voice PLUCK_LEAD{Wave::SINE, {0.003, 0.25, 0.2, 0.2}, 4000, 0, 0, 0.5};
const Voice ROUND_BASS{Wave::TRIANGLE, {0.004, 0.1, 0.8, 0.06}, 900, 300, 0, 0.55};
const Voice SAW_BASS{Wave::SAW, {0.003, 0.12, 0.6, 0.05}, 500, 900, 5, 0.4};
const Voice SINE_BASS{Wave::SINE, {0.004, 0.1, 0.85, 0.08}, 800, 0, 0, 0.6};

const std::array<Song, MUSIC_PIECE_COUNT> SONGS{{
    // The menu: cheerful, in C major.
    {0x1001,
     112,
     48,
     MAJOR,
     {0, 4, 5, 3, 0, 4, 3, 4},
     POP,
     &BASS_QUARTERS,
     BRIGHT_LEAD,
     ROUND_BASS,
     false},
    // Stage 1, the chase in the city at night: A minor, driving.
    {0x1002,
     128,
     45,
     MINOR,
     {0, 5, 2, 6, 0, 5, 2, 6},
     DRIVE,
     &BASS_EIGHTHS,
     SAW_LEAD,
     SAW_BASS,
     true},
    // Stage 2, farmland: G major with a shuffle.
    {0x1003,
     104,
     43,
     MAJOR,
     {0, 3, 0, 4, 0, 3, 4, 0},
     SHUFFLE,
     &BASS_ROOT_FIFTH,
     SOFT_LEAD,
     ROUND_BASS,
     false},
    // Stage 3, the seaside: F major, a light bossa.
    {0x1004,
     120,
     41,
     MAJOR,
     {0, 1, 2, 3, 0, 1, 4, 4},
     BOSSA,
     &BASS_ROOT_FIFTH,
     PLUCK_LEAD,
     SINE_BASS,
     true},
    // Stage 4, the backlands: D mixolydian over a baião beat.
    {0x1005,
     116,
     50,
     MIXOLYDIAN,
     {0, 6, 0, 6, 3, 0, 6, 0},
     BAIAO,
     &BASS_ROOT_FIFTH,
     BRIGHT_LEAD,
     ROUND_BASS,
     false},
    // Stage 5, the highlands at dusk: E dorian, unhurried.
    {0x1006,
     96,
     40,
     DORIAN,
     {0, 3, 0, 3, 5, 3, 6, 0},
     HALF,
     &BASS_LONG,
     SOFT_LEAD,
     SINE_BASS,
     true},
    // Stage 6, the rainforest: C minor with toms.
    {0x1007,
     124,
     36,
     MINOR,
     {0, 0, 5, 6, 0, 0, 3, 4},
     TRIBAL,
     &BASS_QUARTERS,
     PLUCK_LEAD,
     SAW_BASS,
     true},
    // Stage 7, the last road: B flat major, fast.
    {0x1008,
     140,
     46,
     MAJOR,
     {0, 5, 3, 4, 0, 5, 3, 4},
     DRIVE,
     &BASS_EIGHTHS,
     SAW_LEAD,
     ROUND_BASS,
     true},
}};

// Renders the pieces of one song into a loop buffer; the song's timing lives here.
class Arranger {
public:
    explicit Arranger(const Song& song)
        : song_(song),
          step_seconds_(60.0 / song.bpm / 4.0),
          buffer_(static_cast<std::size_t>(
              std::llround(BARS * STEPS_PER_BAR * (60.0 / song.bpm / 4.0) * SAMPLE_RATE))),
          random_(song.seed) {}

    AudioClip arrange() {
        _add_drums();
        _add_bass();
        _add_chords();
        _add_melody();
        // A dotted-eighth echo, the same time in every piece of music.
        buffer_.echo(static_cast<std::size_t>(std::llround(3 * step_seconds_ * SAMPLE_RATE)), 0.32,
                     0.28);
        return buffer_.finish(0.85);
    }

private:
    // MIDI note of the scale's degree `index` above the root (7 is an octave up).
    [[nodiscard]] int _degree_note(int index) const {
        const int octave = index >= 0 ? index / 7 : -((6 - index) / 7);
        const int position = index - octave * 7;
        return song_.root + 12 * octave + song_.scale[static_cast<std::size_t>(position)];
    }

    [[nodiscard]] std::int64_t _frame_of_step(double step) const {
        return std::llround(step * step_seconds_ * SAMPLE_RATE);
    }

    // One note of a voice; it rings on through its release and wraps round the loop.
    void _play(const Voice& voice, double step, double held_steps, double midi, double velocity,
               double pan) {
        const double held = held_steps * step_seconds_;
        const auto length = static_cast<std::int64_t>(voice.envelope.length(held) * SAMPLE_RATE);
        const std::int64_t start = _frame_of_step(step);
        Oscillator first(voice.wave, random_.next());
        Oscillator second(voice.wave, random_.next());
        Filter filter;
        const double frequency = midi_frequency(midi);
        const double detune = std::pow(2.0, voice.detune_cents / 1200.0);
        for (std::int64_t frame = 0; frame < length; ++frame) {
            const double time = static_cast<double>(frame) / SAMPLE_RATE;
            const double level = voice.envelope.at(time, held);
            double sample = first.next(frequency);
            if (voice.detune_cents > 0) {
                sample = 0.5 * (sample + second.next(frequency * detune));
            }
            filter.process(sample, voice.cutoff + voice.cutoff_sweep * level);
            buffer_.add(start + frame, filter.low() * level * voice.gain * velocity, pan);
        }
    }

    void _kick(double step, double velocity) {
        const std::int64_t start = _frame_of_step(step);
        double phase = 0.0;
        for (int frame = 0; frame < SAMPLE_RATE * 3 / 10; ++frame) {
            const double time = static_cast<double>(frame) / SAMPLE_RATE;
            const double frequency = 45.0 + 110.0 * std::exp(-time * 30.0);
            phase += frequency / SAMPLE_RATE;
            const double level = std::exp(-time * 11.0) * std::min(1.0, frame / 40.0);
            buffer_.add(start + frame, std::sin(2 * std::numbers::pi * phase) * level * velocity,
                        0.0);
        }
    }

    void _noise_hit(double step, double seconds, double cutoff, double tone, double velocity,
                    double pan, bool high_pass) {
        const std::int64_t start = _frame_of_step(step);
        Oscillator noise(Wave::NOISE, random_.next());
        Filter filter(0.9);
        const auto length = static_cast<int>(seconds * SAMPLE_RATE);
        for (int frame = 0; frame < length; ++frame) {
            const double time = static_cast<double>(frame) / SAMPLE_RATE;
            const double level = std::exp(-time * 5.0 / seconds) * std::min(1.0, frame / 30.0);
            filter.process(noise.next(0), cutoff);
            double sample = high_pass ? filter.high() : filter.band();
            if (tone > 0) {
                sample +=
                    0.6 * std::sin(2 * std::numbers::pi * tone * time) * std::exp(-time * 30.0);
            }
            buffer_.add(start + frame, sample * level * velocity, pan);
        }
    }

    void _add_drums() {
        const Groove& groove = song_.groove;
        for (int bar = 0; bar < BARS; ++bar) {
            for (int step = 0; step < STEPS_PER_BAR; ++step) {
                const auto at = static_cast<std::size_t>(step);
                const double position = bar * STEPS_PER_BAR + step;
                if (groove.kick[at] == 'x') {
                    _kick(position, 0.9);
                }
                if (groove.snare[at] == 'x') {
                    _noise_hit(position, 0.16, 1900, 190, 0.45, 0.1, false);
                }
                if (groove.hat[at] == 'x') {
                    const double accent = step % 4 == 0 ? 1.0 : 0.7;
                    _noise_hit(position, 0.05, 7500, 0, 0.16 * accent, -0.3, true);
                }
            }
        }
    }

    void _add_bass() {
        for (int bar = 0; bar < BARS; ++bar) {
            const int chord_root = _degree_note(song_.chords[static_cast<std::size_t>(bar)]);
            for (const BassNote& note : *song_.bass) {
                _play(song_.bass_voice, bar * STEPS_PER_BAR + note.step, note.length - 0.3,
                      chord_root + note.interval, 1.0, 0.0);
            }
        }
    }

    void _add_chords() {
        const Voice pad{Wave::SAW, {0.12, 0.4, 0.6, 0.35}, 900, 500, 10, 0.09};
        const Voice arp{Wave::SQUARE, {0.003, 0.08, 0.15, 0.06}, 2200, 1500, 0, 0.09};
        for (int bar = 0; bar < BARS; ++bar) {
            const int degree = song_.chords[static_cast<std::size_t>(bar)] + 7;
            const std::array<int, 3> chord{_degree_note(degree), _degree_note(degree + 2),
                                           _degree_note(degree + 4)};
            for (std::size_t tone = 0; tone < chord.size(); ++tone) {
                _play(pad, bar * STEPS_PER_BAR, STEPS_PER_BAR - 1, chord[tone], 1.0,
                      -0.5 + 0.5 * static_cast<double>(tone));
            }
            if (!song_.arpeggio) {
                continue;
            }
            for (int step = 0; step < STEPS_PER_BAR; step += 2) {
                const int tone = chord[static_cast<std::size_t>((step / 2) % 3)] + 12;
                _play(arp, bar * STEPS_PER_BAR + step, 1, tone, step % 4 == 0 ? 1.0 : 0.75, 0.45);
            }
        }
    }

    // A rhythm for half a bar: lengths in sixteenths that add up to 8; a negative length rests.
    [[nodiscard]] std::vector<int> _rhythm_cell(Random& random) const {
        static const std::array<std::vector<int>, 8> CELLS{
            {{4, 4}, {2, 2, 4}, {4, 2, 2}, {2, 2, 2, 2}, {6, 2}, {3, 3, 2}, {2, 4, 2}, {4, -2, 2}}};
        return CELLS[static_cast<std::size_t>(random.integer(0, 7))];
    }

    // Two bars of melody starting at `bar`: the rhythm comes from `rhythm_seed` and the contour
    // from `pitch_seed`, so a repeated phrase keeps its rhythm and shape but fits the chords
    // under it.
    void _phrase(int bar, std::uint64_t rhythm_seed, std::uint64_t pitch_seed, bool cadence) {
        Random rhythm(rhythm_seed);
        Random pitches(pitch_seed);
        int degree = 7 + 4 + pitches.integer(-2, 2);
        int step = bar * STEPS_PER_BAR;
        const int end = step + 2 * STEPS_PER_BAR;
        while (step < end) {
            for (int length : _rhythm_cell(rhythm)) {
                const int held = std::abs(length);
                const int chord =
                    song_.chords[static_cast<std::size_t>((step / STEPS_PER_BAR) % BARS)] + 7;
                if (length > 0) {
                    const bool last = cadence && step + held >= end;
                    degree = last ? 7 : _next_degree(pitches, degree, chord, step % 4 == 0);
                    _play(song_.lead, step, held - 0.4, _degree_note(degree) + 12,
                          step % 8 == 0 ? 1.0 : 0.85, -0.2);
                }
                step += held;
            }
        }
    }

    // On a beat the melody moves to a tone of the chord near the last note; between beats it
    // steps along the scale. The range stays within about an octave and a half.
    [[nodiscard]] int _next_degree(Random& random, int previous, int chord, bool on_beat) const {
        int next = previous;
        if (on_beat) {
            const std::array<int, 3> options{chord, chord + 2, chord + 4};
            int best = options[0];
            for (int option : options) {
                for (int octave : {-7, 0, 7}) {
                    const int candidate = option + octave;
                    if (std::abs(candidate - previous) < std::abs(best - previous) &&
                        candidate != previous) {
                        best = candidate;
                    }
                }
            }
            next = random.chance(0.7) ? best : best + (random.chance(0.5) ? 2 : -2);
        } else {
            next = previous + (random.chance(0.5) ? 1 : -1) * random.integer(1, 2);
        }
        return std::clamp(next, 4, 16);
    }

    void _add_melody() {
        const std::uint64_t rhythm_a = random_.next();
        const std::uint64_t pitch_a = random_.next();
        _phrase(0, rhythm_a, pitch_a, false);
        _phrase(2, rhythm_a, pitch_a + 1, false);
        _phrase(4, random_.next(), random_.next(), false);
        _phrase(6, rhythm_a, pitch_a, true);
    }

    const Song& song_;
    double step_seconds_;
    LoopBuffer buffer_;
    Random random_;
};

}  // namespace

AudioClip compose_music(int piece) {
    if (piece < 0 || piece >= MUSIC_PIECE_COUNT) {
        throw std::out_of_range("no such piece of music");
    }
    return Arranger(SONGS[static_cast<std::size_t>(piece)]).arrange();
}

}  // namespace zv::assetgen
