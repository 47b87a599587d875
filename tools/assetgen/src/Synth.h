#pragma once

#include "Random.h"

#include <cstdint>
#include <vector>

namespace zv::assetgen {

inline constexpr int SAMPLE_RATE = 44100;

// A sound in memory: interleaved samples from −1 to 1.
struct AudioClip {
    int sample_rate = SAMPLE_RATE;
    int channels = 1;
    std::vector<float> samples;

    // Number of sample frames (one sample per channel).
    [[nodiscard]] std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

// The shape of an oscillator's wave.
enum class Wave { SINE, TRIANGLE, SQUARE, SAW, NOISE };

// A band-limited oscillator (PolyBLEP for the edges of square and saw, so high notes do not
// alias into hiss). Its phase starts at zero, so a note always begins at a zero crossing.
class Oscillator {
public:
    Oscillator(Wave wave, std::uint64_t noise_seed = 1) : wave_(wave), noise_(noise_seed) {}
    // The next sample at `frequency` Hz.
    float next(double frequency);

private:
    Wave wave_;
    double phase_ = 0.0;
    Random noise_;
};

// Attack, decay, sustain, release: the loudness of a note over time, in seconds. The attack is
// never shorter than 2 ms, so no note starts with a click.
struct Envelope {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.1;

    // The level at `time` seconds after the start of a note held for `held` seconds.
    [[nodiscard]] double at(double time, double held) const;
    // How long the note sounds in all: held time plus release.
    [[nodiscard]] double length(double held) const { return held + release; }
};

// A state-variable filter (the trapezoidal form, stable at every cutoff), giving low-, band- and
// high-pass outputs of the same input at once.
class Filter {
public:
    // `resonance` from 0.5 (gentle) up; the cutoff can change on every sample.
    explicit Filter(double resonance = 0.7) : damping_(1.0 / resonance) {}
    // Filters one sample with the given cutoff in Hz; read the outputs below afterwards.
    void process(double input, double cutoff);
    [[nodiscard]] double low() const { return low_; }
    [[nodiscard]] double band() const { return band_; }
    [[nodiscard]] double high() const { return high_; }

private:
    double damping_;
    double state1_ = 0.0;
    double state2_ = 0.0;
    double low_ = 0.0;
    double band_ = 0.0;
    double high_ = 0.0;
};

// A stereo buffer that wraps around: whatever is written past its end lands at its start. Music is
// rendered into one, so a note that rings over the loop point continues at the beginning and the
// loop plays without a click.
class LoopBuffer {
public:
    explicit LoopBuffer(std::size_t frames) : left_(frames, 0.0), right_(frames, 0.0) {}

    [[nodiscard]] std::size_t frames() const { return left_.size(); }
    // Adds a sample at `frame` (taken modulo the length), panned from −1 (left) to 1 (right).
    void add(std::int64_t frame, double value, double pan);
    // A feedback echo with the given delay, run twice round the loop so that the echoes that
    // cross the loop point are there from the first bar.
    void echo(std::size_t delay_frames, double feedback, double mix);
    // Soft-limits and scales to a peak of `peak`, then interleaves into a clip.
    [[nodiscard]] AudioClip finish(double peak) const;

    [[nodiscard]] double left(std::size_t frame) const { return left_[frame]; }
    [[nodiscard]] double right(std::size_t frame) const { return right_[frame]; }

private:
    std::vector<double> left_;
    std::vector<double> right_;
};

// Frequency in Hz of a MIDI note number (69 is A4 = 440 Hz).
double midi_frequency(double note);

// Scales a mono buffer to a peak of `peak` after a gentle soft limit; silence stays silent.
AudioClip finish_mono(const std::vector<double>& samples, double peak);

}  // namespace zv::assetgen
