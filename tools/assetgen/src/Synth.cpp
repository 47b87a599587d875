/*
 * Builds sounds from small parts: oscillators make raw waves, envelopes shape loudness over time,
 * a filter changes the tone, and a wrapping stereo buffer gathers panned samples and adds a
 * ping-pong echo. Both finishing functions find the absolute peak, divide by it, pass each sample
 * through a tanh soft limit and scale to the requested peak. A buffer is meant to be filled with
 * add, then echoed, then finished.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::assetgen {

namespace {

constexpr double TAU = 2 * std::numbers::pi;

// The correction that removes the aliasing of a jump in the wave at phase 0 (PolyBLEP).
double poly_blep(double phase, double step) {
    // Within one step after the jump t runs 0 to 1 and the correction rises from −1 to 0; within
    // one step before it, t runs −1 to 0 and the correction rises from 0 to 1.
    if (phase < step) {
        const double t = phase / step;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - step) {
        const double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Gentle saturation that keeps the loudest sample at exactly ±1.
double soft_limit(double normalised) {
    constexpr double DRIVE = 1.3;
    // Dividing by tanh(DRIVE) maps 1 to exactly 1, while 0.5 becomes about 0.66.
    return std::tanh(DRIVE * normalised) / std::tanh(DRIVE);
}

double peak_of(const std::vector<double>& samples) {
    double peak = 0.0;
    for (double sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

}  // namespace

float Oscillator::next(double frequency) {
    // Phase advance per sample, so 441 Hz gives 0.01. The cap keeps the two BLEP windows apart,
    // and a negative frequency gives 0, which freezes the phase.
    const double step = std::clamp(frequency / SAMPLE_RATE, 0.0, 0.49);
    double value = 0.0;
    switch (wave_) {
        case Wave::SINE: value = std::sin(TAU * phase_); break;
        case Wave::TRIANGLE: value = 1.0 - 4.0 * std::abs(phase_ - 0.5); break;
        case Wave::SAW: value = 2.0 * phase_ - 1.0 - poly_blep(phase_, step); break;
        case Wave::SQUARE: {
            value = phase_ < 0.5 ? 1.0 : -1.0;
            value += poly_blep(phase_, step);
            // Shifting the phase by half a cycle reuses the same correction for the falling edge
            // at 0.5, with the opposite sign.
            value -= poly_blep(std::fmod(phase_ + 0.5, 1.0), step);
            break;
        }
        case Wave::NOISE: value = noise_.uniform(-1.0, 1.0); break;
    }
    phase_ += step;
    // Subtracting instead of resetting keeps the fractional part, and because the step is below
    // 0.49 one subtraction is enough.
    if (phase_ >= 1.0) {
        phase_ -= 1.0;
    }
    return static_cast<float>(value);
}

double Envelope::at(double time, double held) const {
    const double rise = std::max(attack, 0.002);
    const auto held_level = [&](double t) {
        if (t < rise) {
            return t / rise;
        }
        // Zero decay would divide by zero, so in that case the level jumps straight to sustain.
        if (t < rise + decay && decay > 0) {
            return 1.0 - (1.0 - sustain) * (t - rise) / decay;
        }
        return sustain;
    };
    if (time < 0) {
        return 0.0;
    }
    if (time < held) {
        return held_level(time);
    }
    const double fall = std::max(release, 0.002);
    // The release fades linearly from the level reached at `held`, so a note released mid-attack
    // fades from that partial level.
    return held_level(held) * std::max(0.0, 1.0 - (time - held) / fall);
}

void Filter::process(double input, double cutoff) {
    const double g =
        std::tan(std::numbers::pi * std::clamp(cutoff, 20.0, SAMPLE_RATE * 0.45) / SAMPLE_RATE);
    const double a1 = 1.0 / (1.0 + g * (g + damping_));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = input - state2_;
    const double v1 = a1 * state1_ + a2 * v3;
    const double v2 = state2_ + a2 * state1_ + a3 * v3;
    state1_ = 2 * v1 - state1_;
    state2_ = 2 * v2 - state2_;
    low_ = v2;
    band_ = v1;
    high_ = input - damping_ * v1 - v2;
}

void LoopBuffer::add(std::int64_t frame, double value, double pan) {
    const auto length = static_cast<std::int64_t>(frames());
    // With a length of 1000, frame −1 gives ((−1 % 1000) + 1000) % 1000 = 999.
    const auto index = static_cast<std::size_t>(((frame % length) + length) % length);
    // Equal-power pan: −1 gives angle 0 (all left), and 0 gives π/4, about 0.707 on each side.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * std::numbers::pi / 4;
    left_[index] += value * std::cos(angle);
    right_[index] += value * std::sin(angle);
}

void LoopBuffer::echo(std::size_t delay_frames, double feedback, double mix) {
    if (delay_frames == 0 || delay_frames >= frames()) {
        return;
    }
    // Ping-pong: each channel's echo comes back on the other side.
    std::vector<double> line_left(delay_frames, 0.0);
    std::vector<double> line_right(delay_frames, 0.0);
    std::vector<double> out_left(left_);
    std::vector<double> out_right(right_);
    std::size_t position = 0;
    // The first pass only fills the delay lines with the end of the loop. Output is written on the
    // second pass, so echoes crossing the loop point are present from frame 0.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t frame = 0; frame < frames(); ++frame) {
            const double echoed_left = line_left[position];
            const double echoed_right = line_right[position];
            // Each line is fed from the opposite channel's dry input at half level plus the
            // opposite line's echo.
            line_left[position] = right_[frame] * 0.5 + echoed_right * feedback;
            line_right[position] = left_[frame] * 0.5 + echoed_left * feedback;
            if (pass == 1) {
                out_left[frame] = left_[frame] + echoed_left * mix;
                out_right[frame] = right_[frame] + echoed_right * mix;
            }
            position = (position + 1) % delay_frames;
        }
    }
    left_ = std::move(out_left);
    right_ = std::move(out_right);
}

AudioClip LoopBuffer::finish(double peak) const {
    const double loudest = std::max(peak_of(left_), peak_of(right_));
    AudioClip clip;
    clip.channels = 2;
    clip.samples.reserve(frames() * 2);
    // A silent buffer gets scale 0, so it stays silent instead of dividing by zero.
    const double scale = loudest > 0 ? 1.0 / loudest : 0.0;
    for (std::size_t frame = 0; frame < frames(); ++frame) {
        clip.samples.push_back(static_cast<float>(soft_limit(left_[frame] * scale) * peak));
        clip.samples.push_back(static_cast<float>(soft_limit(right_[frame] * scale) * peak));
    }
    return clip;
}

double midi_frequency(double note) {
    // Note 81, twelve semitones above 69, gives 880 Hz.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

AudioClip finish_mono(const std::vector<double>& samples, double peak) {
    const double loudest = peak_of(samples);
    const double scale = loudest > 0 ? 1.0 / loudest : 0.0;
    AudioClip clip;
    clip.channels = 1;
    clip.samples.reserve(samples.size());
    for (double sample : samples) {
        clip.samples.push_back(static_cast<float>(soft_limit(sample * scale) * peak));
    }
    return clip;
}

}  // namespace zv::assetgen
