/*
 * Synthesises each sound effect from nothing into a mono buffer. A Track collects sound:
 * noise_burst, tone, thud and babble each add one layer at a start time in seconds. through_radio
 * instead rewrites every sample already present, so it must run after the layers it should colour
 * and before those meant to stay clean. Each effect builds its track, layers it, and then finish
 * fades both ends and passes the samples to finish_mono with a peak. synthesise_effect picks the
 * builder for an Effect, and effect_files names each one's file.
 */
#include "Effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zv::assetgen {

namespace {

constexpr double TAU = 2 * std::numbers::pi;

// A mono recording being made: sounds are added at times in seconds.
class Track {
public:
    explicit Track(double seconds)
        : samples_(static_cast<std::size_t>(seconds * SAMPLE_RATE), 0.0) {}

    [[nodiscard]] std::size_t size() const { return samples_.size(); }
    // Adds `value` at sample `index`; anything past the end is dropped.
    void add(std::size_t index, double value) {
        // Because late samples are dropped, a sound may start near the end of the track and simply
        // be cut off.
        if (index < samples_.size()) {
            samples_[index] += value;
        }
    }
    [[nodiscard]] double at(std::size_t index) const { return samples_[index]; }
    void set(std::size_t index, double value) { samples_[index] = value; }
    // A short fade at both ends, so that the clip starts and stops in silence.
    AudioClip finish(double peak) {
        // The fade is ten milliseconds of samples but never more than half the track, so the two
        // ramps cannot overlap. The gain rises linearly from 0, so the first and last samples
        // become 0.
        const std::size_t fade = std::min<std::size_t>(SAMPLE_RATE / 100, samples_.size() / 2);
        for (std::size_t index = 0; index < fade; ++index) {
            const double gain = static_cast<double>(index) / static_cast<double>(fade);
            samples_[index] *= gain;
            samples_[samples_.size() - 1 - index] *= gain;
        }
        return finish_mono(samples_, peak);
    }

private:
    std::vector<double> samples_;
};

std::size_t sample_at(double seconds) {
    return static_cast<std::size_t>(seconds * SAMPLE_RATE);
}

// A burst of filtered noise: `cutoff` Hz band-pass, decaying over `seconds`.
void noise_burst(Track& track, Random& random, double start, double seconds, double cutoff,
                 double gain) {
    Oscillator noise(Wave::NOISE, random.next());
    Filter filter(1.2);
    const std::size_t begin = sample_at(start);
    const std::size_t length = sample_at(seconds);
    for (std::size_t index = 0; index < length; ++index) {
        const double time = static_cast<double>(index) / SAMPLE_RATE;
        filter.process(noise.next(0), cutoff);
        // Exponential decay that reaches e⁻⁴, about 2 %, at the end of the burst, times a
        // 60-sample ramp in at its start.
        const double level = std::exp(-4.0 * time / seconds) * std::min(1.0, index / 60.0);
        track.add(begin + index, filter.band() * level * gain);
    }
}

// A pure tone with soft edges.
void tone(Track& track, double start, double seconds, double frequency, double gain) {
    const std::size_t begin = sample_at(start);
    const std::size_t length = sample_at(seconds);
    const double edge = 0.01 * SAMPLE_RATE;
    for (std::size_t index = 0; index < length; ++index) {
        // Linear 10 ms ramps at each end; the sine is taken from the sample index, so every tone
        // starts at phase zero.
        const double fade = std::min({1.0, index / edge, (length - index) / edge});
        track.add(begin + index, std::sin(TAU * frequency * index / SAMPLE_RATE) * fade * gain);
    }
}

// A low thud: a sine whose pitch falls, as a step, a slam or a kick makes.
void thud(Track& track, double start, double seconds, double frequency, double gain) {
    const std::size_t begin = sample_at(start);
    const std::size_t length = sample_at(seconds);
    double phase = 0.0;
    for (std::size_t index = 0; index < length; ++index) {
        const double time = static_cast<double>(index) / SAMPLE_RATE;
        // Pitch starts at 2.5 times `frequency` and falls toward it within a few hundredths of a
        // second, so a 70 Hz thud begins at 175 Hz. Because the pitch moves, the phase is summed
        // sample by sample rather than computed from time.
        phase += frequency * (1.0 + 1.5 * std::exp(-time * 40)) / SAMPLE_RATE;
        const double level = std::exp(-5.0 * time / seconds) * std::min(1.0, index / 40.0);
        track.add(begin + index, std::sin(TAU * phase) * level * gain);
    }
}

// The formants (Hz) of the vowels a, e, i, o, u.
constexpr std::array<std::array<double, 3>, 5> VOWELS{
    {{800, 1200, 2500}, {500, 1900, 2500}, {300, 2300, 3000}, {500, 900, 2400}, {330, 800, 2300}}};

// Speech-like babble: syllables of a buzzing voice shaped by vowel formants, with a hiss for the
// consonant in front of each. It carries the tone of speech without words.
void babble(Track& track, Random& random, double start, double stop, double pitch, double gain) {
    double time = start;
    // The 0.25 s margin covers the 0.03 s consonant step plus a syllable drawn between 0.1 and 0.2
    // s, so the last syllable ends before `stop`.
    while (time + 0.25 < stop) {
        const double length = random.uniform(0.1, 0.2);
        const auto& formants = VOWELS[static_cast<std::size_t>(random.integer(0, 4))];
        if (random.chance(0.6)) {
            noise_burst(track, random, time, 0.035, random.uniform(2500, 5000), gain * 0.5);
            time += 0.03;
        }
        Oscillator glottis(Wave::SAW);
        // Fresh filters for each syllable, one per formant, so nothing carries over from the
        // previous vowel.
        std::array<Filter, 3> filters{Filter(6), Filter(7), Filter(8)};
        const double rise = random.uniform(-0.15, 0.2);
        const std::size_t begin = sample_at(time);
        const std::size_t samples = sample_at(length);
        for (std::size_t index = 0; index < samples; ++index) {
            const double progress = static_cast<double>(index) / static_cast<double>(samples);
            // The pitch glides from `pitch` to pitch × (1 + rise) over the syllable, for example
            // from 135 Hz to 162 Hz with a rise of 0.2. A 2 % vibrato at 5.5 Hz rides on top.
            const double frequency = pitch * (1.0 + rise * progress) *
                                     (1.0 + 0.02 * std::sin(TAU * 5.5 * index / SAMPLE_RATE));
            const double source = glottis.next(frequency);
            double voiced = 0.0;
            const std::array<double, 3> weights{1.0, 0.55, 0.25};
            for (std::size_t formant = 0; formant < filters.size(); ++formant) {
                filters[formant].process(source, formants[formant]);
                voiced += filters[formant].band() * weights[formant];
            }
            const double level = std::min({1.0, progress * 8.0, (1.0 - progress) * 6.0});
            track.add(begin + index, voiced * level * gain);
        }
        // A gap of 20 ms, or one time in four a longer pause of 50 to 150 ms.
        time += length + (random.chance(0.25) ? random.uniform(0.05, 0.15) : 0.02);
    }
}

// The sound of a handheld radio: a narrow band, some grit and a steady hiss.
void through_radio(Track& track, Random& random, double hiss) {
    Filter high(0.7);
    Filter low(0.7);
    Oscillator noise(Wave::NOISE, random.next());
    for (std::size_t index = 0; index < track.size(); ++index) {
        // The high output taken at 450 Hz feeds a second filter whose low output is taken at 2800
        // Hz. tanh then bends large values, so the result stays within ±0.5 before the hiss is
        // added.
        high.process(track.at(index), 450);
        low.process(high.high(), 2800);
        const double crushed = std::tanh(low.low() * 4.0) * 0.5;
        track.set(index, crushed + noise.next(0) * hiss);
    }
}

AudioClip police_radio(std::uint64_t seed, double seconds) {
    Random random(seed);
    Track track(seconds);
    // For the 2.9 s clip, end is 2.5: babble runs from 0.15 to 2.45 s, the beep from 2.5 to 2.62 s
    // and the closing burst from 2.64 to 2.79 s. Both come after through_radio, so they stay
    // unprocessed.
    const double end = seconds - 0.4;
    noise_burst(track, random, 0.02, 0.08, 3000, 1.5);  // the squelch opening
    babble(track, random, 0.15, end - 0.05, 135, 1.0);
    through_radio(track, random, 0.02);
    tone(track, end, 0.12, 1250, 0.35);  // the roger beep
    noise_burst(track, random, end + 0.14, 0.15, 2600, 1.2);
    return track.finish(0.8);
}

AudioClip voice() {
    Random random(0xE002);
    Track track(1.7);
    babble(track, random, 0.08, 1.55, 110, 1.0);
    // A little room around the voice.
    const std::size_t delay = sample_at(0.045);
    // This runs forward in place, so from index 2 × delay on each read already holds its own echo.
    // The echo therefore repeats every 45 ms, each repeat 0.3 of the last.
    for (std::size_t index = delay; index < track.size(); ++index) {
        track.set(index, track.at(index) + track.at(index - delay) * 0.3);
    }
    return track.finish(0.8);
}

AudioClip footsteps() {
    Random random(0xE003);
    Track track(3.0);
    for (int step = 0; step < 6; ++step) {
        // Steps fall 0.45 s apart with up to 20 ms of jitter, and every second step is 15 %
        // weaker.
        const double start = 0.15 + step * 0.45 + random.uniform(-0.02, 0.02);
        const double weight = step % 2 == 0 ? 1.0 : 0.85;
        thud(track, start, 0.12, 70, 0.9 * weight);
        noise_burst(track, random, start + 0.005, 0.05, 1400, 0.9 * weight);
        noise_burst(track, random, start + 0.06, 0.04, 3000, 0.3 * weight);  // heel to toe
    }
    return track.finish(0.75);
}

AudioClip door() {
    Random random(0xE004);
    Track track(1.9);
    // The creak: stick-slip pulses whose rate rises as the hinge turns, ringing in the wood.
    Filter body(9);
    Filter wood(7);
    double phase = 0.0;
    const std::size_t creak_start = sample_at(0.05);
    const std::size_t creak_length = sample_at(0.85);
    for (std::size_t index = 0; index < creak_length; ++index) {
        const double progress = static_cast<double>(index) / static_cast<double>(creak_length);
        // The phase grows at the creak rate: 35 Hz rising to 75 Hz, with a ±6 Hz wobble three
        // times over the creak. Each time it passes 1, one pulse of random strength goes into the
        // filters; between pulses they are fed zero.
        phase += (35.0 + 40.0 * progress + 6.0 * std::sin(TAU * 3 * progress)) / SAMPLE_RATE;
        double pulse = 0.0;
        if (phase >= 1.0) {
            phase -= 1.0;
            pulse = random.uniform(0.6, 1.0);
        }
        body.process(pulse, 850);
        wood.process(pulse, 1750);
        const double level = std::min({1.0, progress * 10.0, (1.0 - progress) * 5.0});
        track.add(creak_start + index, (body.band() + 0.6 * wood.band()) * level * 3.0);
    }
    // The slam and the rattle of the frame.
    thud(track, 1.0, 0.45, 55, 1.2);
    noise_burst(track, random, 1.0, 0.25, 600, 1.6);
    noise_burst(track, random, 1.08, 0.12, 2200, 0.5);
    return track.finish(0.8);
}

AudioClip turn_on() {
    Random random(0xE005);
    Track track(3.3);
    noise_burst(track, random, 0.08, 0.03, 4500, 0.8);  // the key
    noise_burst(track, random, 0.16, 0.03, 3500, 0.6);

    Oscillator starter(Wave::SAW);
    Oscillator engine(Wave::SQUARE);
    Oscillator grit(Wave::NOISE, random.next());
    Filter starter_filter(1.5);
    Filter engine_filter(1.2);
    const std::size_t start = sample_at(0.35);
    // The loop starts at 0.35 s, after the key clicks; cranking and engine overlap from 1.3 to
    // 1.45 s.
    for (std::size_t index = start; index < track.size(); ++index) {
        const double time = static_cast<double>(index) / SAMPLE_RATE;
        // Cranking from 0.35 s to 1.4 s, pulsing with the compression strokes.
        if (time < 1.45) {
            const double crank = 0.5 + 0.5 * std::sin(TAU * 8.5 * time);
            starter_filter.process(starter.next(210 + 30 * crank), 900);
            const double fade = std::min({1.0, (time - 0.35) * 20, (1.45 - time) * 20});
            track.add(index, starter_filter.low() * (0.4 + 0.6 * crank) * fade * 0.8);
        }
        // From 1.3 s the engine catches: a quick rev, then a steady idle that fades out.
        if (time > 1.3) {
            const double since = time - 1.3;
            // The rate starts at 30 and climbs over the first 1/6 s, reaching 30 + 28 × e^−0.5 ≈
            // 47 there. It then decays back toward 30.
            const double rate = 30 + 28 * std::exp(-since * 3.0) * std::min(1.0, since * 6);
            engine_filter.process(engine.next(rate) + grit.next(0) * 0.3,
                                  320 + 200 * std::exp(-since));
            // The engine fades in over 0.125 s and fades out over the last 2/3 s, from about 2.63
            // s.
            const double fade = std::min({1.0, since * 8, (3.3 - time) * 1.5});
            track.add(index, engine_filter.low() * fade * 1.1);
        }
    }
    return track.finish(0.8);
}

AudioClip police_approaching() {
    Random random(0xE006);
    const double seconds = 4.2;
    Track track(seconds);
    Oscillator siren(Wave::SQUARE);
    Oscillator road(Wave::NOISE, random.next());
    Filter siren_filter(0.9);
    Filter road_filter(0.8);
    for (std::size_t index = 0; index < track.size(); ++index) {
        const double time = static_cast<double>(index) / SAMPLE_RATE;
        // The wail sweeps up and down; at the end the car passes and the pitch drops.
        const double sweep = 0.5 - 0.5 * std::cos(TAU * time / 1.3);
        // After 3.5 s the pitch drops by 7 % over 0.3 s, so the top of the wail falls from 1300 Hz
        // to 1209 Hz.
        const double passing = time > 3.5 ? 1.0 - 0.07 * std::min(1.0, (time - 3.5) / 0.3) : 1.0;
        const double frequency = (680 + 620 * sweep) * passing;
        siren_filter.process(siren.next(frequency), 2600);
        road_filter.process(road.next(0), 400);
        // Loudness grows with the square of (time + 0.3) / 3.6, from about 0.007 at the start to
        // full at 3.3 s.
        const double approach = std::pow(std::min(1.0, (time + 0.3) / 3.6), 2.0);
        const double fade = std::min(1.0, (seconds - time) * 2.5);
        track.add(index, (siren_filter.low() * 0.6 + road_filter.low() * 1.5) * approach * fade);
    }
    return track.finish(0.85);
}

}  // namespace

const std::vector<EffectFile>& effect_files() {
    // Built on the first call and returned by reference; callers see the entries in this order.
    static const std::vector<EffectFile> files{
        {Effect::POLICE_RADIO_1, "ES_01_Police_Radio_01.mp3"},
        {Effect::VOICE, "ES_02_Voice.mp3"},
        {Effect::FOOTSTEPS, "ES_03_Footsteps.mp3"},
        {Effect::DOOR, "ES_04_Door.mp3"},
        {Effect::TURN_ON, "ES_05_Turn_On.mp3"},
        {Effect::POLICE_APPROACHING, "ES_06_Police_Approaching.mp3"},
        {Effect::POLICE_RADIO_2, "ES_07_Police_Radio_02.mp3"},
    };
    return files;
}

AudioClip synthesise_effect(Effect effect) {
    switch (effect) {
        case Effect::POLICE_RADIO_1: return police_radio(0xE001, 2.9);
        case Effect::VOICE: return voice();
        case Effect::FOOTSTEPS: return footsteps();
        case Effect::DOOR: return door();
        case Effect::TURN_ON: return turn_on();
        case Effect::POLICE_APPROACHING: return police_approaching();
        case Effect::POLICE_RADIO_2: return police_radio(0xE007, 2.4);
    }
    // A value outside the enumerators gives an empty clip.
    return {};
}

}  // namespace zv::assetgen
