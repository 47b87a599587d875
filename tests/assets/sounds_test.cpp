#include "AudioEncoding.h"
#include "Effects.h"
#include "Music.h"
#include "Synth.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace zv::assetgen {
namespace {

double peak_of(const AudioClip& clip) {
    double peak = 0;
    for (float sample : clip.samples) {
        peak = std::max(peak, static_cast<double>(std::abs(sample)));
    }
    return peak;
}

AudioClip sine_clip(double seconds, double frequency, double amplitude) {
    AudioClip clip;
    for (int frame = 0; frame < static_cast<int>(seconds * SAMPLE_RATE); ++frame) {
        clip.samples.push_back(static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequency * frame / SAMPLE_RATE)));
    }
    return clip;
}

// The music as the build wrote it, one clip per piece: "menu.wav", then "level1.wav" onwards.
std::vector<WavInfo> built_music() {
    std::vector<WavInfo> pieces;
    const std::filesystem::path folder = std::filesystem::path(ZV_TEST_ASSET_DIR) / "midia" / "music";
    pieces.push_back(decode_wav(testing::read_bytes(folder / "menu.wav")));
    for (int stage = 1; stage < MUSIC_PIECE_COUNT; ++stage) {
        pieces.push_back(
            decode_wav(testing::read_bytes(folder / ("level" + std::to_string(stage) + ".wav"))));
    }
    return pieces;
}

// The 90th percentile of the sample-to-sample steps of one channel of 16-bit stereo.
int typical_large_step(const std::vector<std::int16_t>& stereo, std::size_t channel) {
    std::vector<int> steps(stereo.size() / 2 - 1);
    for (std::size_t frame = 1; frame < stereo.size() / 2; ++frame) {
        steps[frame - 1] = std::abs(stereo[frame * 2 + channel] - stereo[(frame - 1) * 2 + channel]);
    }
    const auto at = static_cast<std::ptrdiff_t>(0.9 * static_cast<double>(steps.size() - 1));
    std::nth_element(steps.begin(), steps.begin() + at, steps.end());
    return steps[static_cast<std::size_t>(at)];
}

// Each piece is loud enough, never clips, and jumps no more from its last sample to its first
// than nine in ten neighbouring samples do: looping it never clicks. (A render that does not
// carry its ringing notes over the loop point jumps several times further in most pieces.)
TEST(Music, EveryPieceLoopsWithoutAClick) {
    const std::vector<WavInfo> pieces = built_music();
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        const WavInfo& wav = pieces[piece];
        ASSERT_EQ(wav.channels, 2) << piece;
        ASSERT_EQ(wav.sample_rate, SAMPLE_RATE) << piece;
        const double seconds = static_cast<double>(wav.samples.size() / 2) / SAMPLE_RATE;
        EXPECT_GE(seconds, 10.0) << piece;
        EXPECT_LE(seconds, 30.0) << piece;
        const auto [lowest, highest] = std::minmax_element(wav.samples.begin(), wav.samples.end());
        const int peak = std::max(-static_cast<int>(*lowest), static_cast<int>(*highest));
        EXPECT_GT(peak, 32767 / 2) << piece;
        EXPECT_LE(peak, static_cast<int>(0.9 * 32767)) << piece;
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const int seam = std::abs(wav.samples[wav.samples.size() - 2 + channel] -
                                      wav.samples[channel]);
            EXPECT_LE(seam, typical_large_step(wav.samples, channel))
                << "piece " << piece << " channel " << channel;
        }
        for (std::size_t other = 0; other < piece; ++other) {
            EXPECT_NE(pieces[other].samples, wav.samples) << piece << " repeats " << other;
        }
    }
    EXPECT_THROW(compose_music(MUSIC_PIECE_COUNT), std::out_of_range);
}

// The stage-1 introduction waits for each clip to end: each must be short, start and end in
// silence, and be clearly audible.
TEST(Effects, AreShortAudibleClipsThatStartAndEndInSilence) {
    ASSERT_EQ(effect_files().size(), 7U);
    double total_seconds = 0;
    for (const EffectFile& file : effect_files()) {
        const AudioClip clip = synthesise_effect(file.effect);
        ASSERT_EQ(clip.channels, 1) << file.file_name;
        const double seconds = static_cast<double>(clip.frames()) / SAMPLE_RATE;
        total_seconds += seconds;
        EXPECT_GE(seconds, 1.0) << file.file_name;
        EXPECT_LE(seconds, 5.0) << file.file_name;
        EXPECT_GT(peak_of(clip), 0.5) << file.file_name;
        EXPECT_LE(peak_of(clip), 0.9) << file.file_name;
        EXPECT_LT(std::abs(clip.samples.front()), 0.01) << file.file_name;
        EXPECT_LT(std::abs(clip.samples.back()), 0.01) << file.file_name;
    }
    EXPECT_LE(total_seconds, 25.0) << "the introduction would keep the player waiting";
}

TEST(AudioEncoding, WavKeepsEverySampleAndClampsOverload) {
    AudioClip clip;
    clip.channels = 2;
    clip.samples = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.7f, -3.0f, 0.25f};
    const WavInfo read = decode_wav(encode_wav(clip));
    EXPECT_EQ(read.sample_rate, SAMPLE_RATE);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.bits_per_sample, 16);
    const std::vector<std::int16_t> expected{0, 16384, -16384, 32767, -32767, 32767, -32767, 8192};
    EXPECT_EQ(read.samples, expected);
    EXPECT_THROW(decode_wav({'R', 'I', 'F', 'F'}), std::runtime_error);
}

TEST(AudioEncoding, Mp3DecodesToTheSameSoundAndRepeatsByteForByte) {
    const AudioClip tone = sine_clip(1.0, 440, 0.5);
    const std::vector<std::uint8_t> mp3 = encode_mp3(tone, 128);
    EXPECT_EQ(encode_mp3(tone, 128), mp3);
    ASSERT_GE(mp3.size(), 2U);
    EXPECT_EQ(mp3[0], 0xFF) << "starts with a frame, not a tag";
    EXPECT_EQ(mp3[1] & 0xE0, 0xE0);

    int sample_rate = 0;
    const std::vector<std::int16_t> decoded = decode_mp3(mp3, sample_rate);
    EXPECT_EQ(sample_rate, SAMPLE_RATE);
    // The encoder adds under three frames of padding.
    EXPECT_GE(decoded.size(), tone.frames());
    EXPECT_LE(decoded.size(), tone.frames() + 3 * 1152);
    double energy = 0;
    for (std::int16_t sample : decoded) {
        energy += (sample / 32768.0) * (sample / 32768.0);
    }
    const double rms = std::sqrt(energy / static_cast<double>(tone.frames()));
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_THROW(decode_mp3({0, 1, 2, 3}, sample_rate), std::runtime_error);
}

TEST(Synth, EnvelopeRisesHoldsAndFallsToSilence) {
    const Envelope envelope{0.01, 0.1, 0.5, 0.2};
    EXPECT_DOUBLE_EQ(envelope.at(0.0, 1.0), 0.0);
    EXPECT_NEAR(envelope.at(0.01, 1.0), 1.0, 1e-9);
    EXPECT_NEAR(envelope.at(0.5, 1.0), 0.5, 1e-9);
    EXPECT_NEAR(envelope.at(1.1, 1.0), 0.25, 1e-9);
    EXPECT_NEAR(envelope.at(1.2, 1.0), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(envelope.at(-0.1, 1.0), 0.0);
    // A note released during its attack falls from where it had got to, not from full level.
    EXPECT_NEAR(envelope.at(0.005, 0.005), 0.5, 1e-9);
    // A zero attack still rises over 2 ms, so no note starts with a click.
    const Envelope instant{0.0, 0.1, 1.0, 0.1};
    EXPECT_NEAR(instant.at(0.001, 1.0), 0.5, 1e-9);
}

TEST(Synth, LoopBufferWrapsNotesRoundItsEnd) {
    LoopBuffer buffer(100);
    buffer.add(105, 1.0, -1.0);
    buffer.add(-1, 1.0, 1.0);
    EXPECT_NEAR(buffer.left(5), 1.0, 1e-12);
    EXPECT_NEAR(buffer.right(5), 0.0, 1e-12);
    EXPECT_NEAR(buffer.right(99), 1.0, 1e-12);
}

// An echo that crosses the loop point is already heard at the start of the first pass.
TEST(Synth, EchoCarriesOverTheLoopPoint) {
    LoopBuffer buffer(1000);
    buffer.add(900, 1.0, -1.0);  // all in the left channel
    buffer.echo(200, 0.0, 1.0);
    EXPECT_NEAR(buffer.right(100), 0.5, 1e-9) << "the echo 200 frames later, wrapped, on the right";
    EXPECT_NEAR(buffer.left(900), 1.0, 1e-9);
}

}  // namespace
}  // namespace zv::assetgen
