#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zv::assetgen {

// A small seeded generator (SplitMix64). Every random choice of the generator comes from one of
// these, seeded by a constant of the asset being made, so the same source always gives the same
// bytes on every machine (the standard library's distributions differ between implementations).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The next 64 random bits.
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A real number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // A real number in [low, high).
    double uniform(double low, double high) { return low + (high - low) * unit(); }
    // A whole number in [low, high], both ends included.
    int integer(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // True with the given probability.
    bool chance(double probability) { return unit() < probability; }

private:
    std::uint64_t state_;
};

// A smooth random curve that repeats exactly every `period` units: a sum of sines whose
// frequencies are whole multiples of 1 / period. Scenery silhouettes are cut from it, so the
// right edge of a layer meets its left edge without a seam.
class PeriodicNoise {
public:
    // `first_harmonic` to `last_harmonic` cycles per period; higher harmonics get smaller
    // amplitudes (1 / harmonic^roughness), which keeps the curve smooth.
    PeriodicNoise(Random& random, double period, int first_harmonic, int last_harmonic,
                  double roughness = 1.0)
        : period_(period) {
        double total = 0.0;
        for (int harmonic = first_harmonic; harmonic <= last_harmonic; ++harmonic) {
            const double amplitude = 1.0 / std::pow(harmonic, roughness);
            waves_.push_back({harmonic, amplitude, random.uniform(0, 2 * std::numbers::pi)});
            total += amplitude;
        }
        for (Wave& wave : waves_) {
            wave.amplitude /= total;
        }
    }

    // The curve at x, between −1 and 1.
    [[nodiscard]] double at(double x) const {
        double value = 0.0;
        for (const Wave& wave : waves_) {
            value += wave.amplitude *
                     std::sin(2 * std::numbers::pi * wave.harmonic * x / period_ + wave.phase);
        }
        return value;
    }

private:
    struct Wave {
        int harmonic;
        double amplitude;
        double phase;
    };
    double period_;
    std::vector<Wave> waves_;
};

}  // namespace zv::assetgen
