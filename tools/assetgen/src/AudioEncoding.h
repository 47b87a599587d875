#pragma once

#include "Synth.h"

#include <cstdint>
#include <vector>

namespace zv::assetgen {

// The clip as a 16-bit PCM WAV file (the music stream plays these for the menu and the stages).
std::vector<std::uint8_t> encode_wav(const AudioClip& clip);

// The clip as a constant-bit-rate MP3 file, encoded by LAME without tags, so the same clip always
// gives the same bytes. Throws std::runtime_error when the encoder fails.
std::vector<std::uint8_t> encode_mp3(const AudioClip& clip, int kilobits_per_second);

// What the tests read back from a WAV file.
struct WavInfo {
    int sample_rate = 0;
    int channels = 0;
    int bits_per_sample = 0;
    std::vector<std::int16_t> samples;  // interleaved
};
// Parses a 16-bit PCM WAV file as encode_wav writes it; throws std::runtime_error otherwise.
WavInfo decode_wav(const std::vector<std::uint8_t>& bytes);

// Decodes an MP3 file to mono 16-bit samples with LAME's decoder (for the tests); the sample
// rate is stored in `sample_rate`. Throws std::runtime_error when nothing decodes.
std::vector<std::int16_t> decode_mp3(const std::vector<std::uint8_t>& bytes, int& sample_rate);

}  // namespace zv::assetgen
