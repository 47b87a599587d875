/*
 * Converts synthesized AudioClip float samples into WAV and MP3 file bytes, and reads such files
 * back into 16-bit samples. WAV is written by hand as a 44-byte little-endian RIFF header followed
 * by the samples. MP3 goes through LAME's encoder with fixed settings, and hip, LAME's decoder,
 * reads it back. The put_ helpers serve encode_wav and the get_ helpers serve decode_wav. The get_
 * helpers throw instead of reading past the end, so truncated input is an error. Each float sample
 * passes through to_pcm16, which clamps before scaling, so out-of-range values saturate. LAME and
 * hip handles live in unique_ptrs with matching deleters, so they are closed on every throw path.
 */
#include "AudioEncoding.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace zv::assetgen {

namespace {

// Little-endian, low byte first: 36 is written as 24 00 00 00 (hex).
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int index = 0; index < 4; ++index) {
        out.push_back(static_cast<std::uint8_t>(tag[index]));
    }
}

std::uint32_t get_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Bounds are checked before any byte is read.
    if (at + 4 > bytes.size()) {
        throw std::runtime_error("WAV file cut short");
    }
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t get_u16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    if (at + 2 > bytes.size()) {
        throw std::runtime_error("WAV file cut short");
    }
    // The bytes are promoted to int before the shift, so the high byte is not lost.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Returns false rather than throwing on short input, so decode_wav reports "not a WAV file" for
// inputs under 12 bytes.
bool tag_at(const std::vector<std::uint8_t>& bytes, std::size_t at, const char* tag) {
    return at + 4 <= bytes.size() &&
           std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::int16_t to_pcm16(float sample) {
    // Scaling by 32767 maps 1 to 32767 and -1 to -32767. 0.5 gives 16383.5, which lround rounds
    // away from zero to 16384.
    return static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

struct LameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
struct HipDeleter {
    void operator()(hip_global_flags* flags) const { hip_decode_exit(flags); }
};

}  // namespace

std::vector<std::uint8_t> encode_wav(const AudioClip& clip) {
    // Samples are interleaved with 2 bytes each, so one second of 44100 Hz stereo gives 176400
    // bytes.
    const auto data_bytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    const auto channels = static_cast<std::uint16_t>(clip.channels);
    std::vector<std::uint8_t> out;
    out.reserve(44 + data_bytes);
    put_tag(out, "RIFF");
    // The RIFF size excludes its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk, 8 for the
    // data header, then the data.
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, channels);
    put_u32(out, static_cast<std::uint32_t>(clip.sample_rate));
    // Byte rate is rate × channels × 2, e.g. 44100 × 2 × 2 = 176400. Block align follows as
    // channels × 2.
    put_u32(out, static_cast<std::uint32_t>(clip.sample_rate) * channels * 2);
    put_u16(out, static_cast<std::uint16_t>(channels * 2));
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    for (float sample : clip.samples) {
        // The cast to uint16 keeps the two's-complement bits, so -1 is written as FF FF.
        put_u16(out, static_cast<std::uint16_t>(to_pcm16(sample)));
    }
    return out;
}

// Walks the chunks from offset 12 and skips any that are neither fmt nor data. fmt must come
// before data, because bits_per_sample starts at 0 and data would then be rejected as not 16-bit.
// Returns at the first data chunk.
WavInfo decode_wav(const std::vector<std::uint8_t>& bytes) {
    if (!tag_at(bytes, 0, "RIFF") || !tag_at(bytes, 8, "WAVE")) {
        throw std::runtime_error("not a WAV file");
    }
    WavInfo info;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = get_u32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            throw std::runtime_error("WAV chunk runs past the end of the file");
        }
        if (tag_at(bytes, at, "fmt ")) {
            if (get_u16(bytes, body) != 1) {
                throw std::runtime_error("WAV file is not PCM");
            }
            info.channels = get_u16(bytes, body + 2);
            info.sample_rate = static_cast<int>(get_u32(bytes, body + 4));
            // In the fmt body, channels sit at offset 2, the rate at 4 and bits per sample at 14.
            info.bits_per_sample = get_u16(bytes, body + 14);
        } else if (tag_at(bytes, at, "data")) {
            if (info.bits_per_sample != 16) {
                throw std::runtime_error("WAV file is not 16-bit");
            }
            info.samples.reserve(size / 2);
            // A trailing odd byte in the data chunk is ignored.
            for (std::size_t sample = 0; sample + 1 < size; sample += 2) {
                info.samples.push_back(static_cast<std::int16_t>(get_u16(bytes, body + sample)));
            }
            return info;
        }
        // RIFF pads odd-sized chunks to an even length: a 5-byte body puts the next chunk at body
        // + 6.
        at = body + size + (size % 2);
    }
    // Reached when no data chunk is found before fewer than 8 bytes remain.
    throw std::runtime_error("WAV file has no data");
}

// Settings are fixed: constant bit rate with VBR off, no VBR header frame and no automatic ID3
// tag. Mono clips use MONO mode and all others JOINT_STEREO.
std::vector<std::uint8_t> encode_mp3(const AudioClip& clip, int kilobits_per_second) {
    std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
    if (!lame) {
        throw std::runtime_error("cannot start the MP3 encoder");
    }
    lame_set_in_samplerate(lame.get(), clip.sample_rate);
    lame_set_out_samplerate(lame.get(), clip.sample_rate);
    lame_set_num_channels(lame.get(), clip.channels);
    lame_set_mode(lame.get(), clip.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame.get(), kilobits_per_second);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_quality(lame.get(), 2);
    lame_set_bWriteVbrTag(lame.get(), 0);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0) {
        throw std::runtime_error("the MP3 encoder refuses its settings");
    }

    const auto frames = static_cast<int>(clip.frames());
    std::vector<std::int16_t> left(static_cast<std::size_t>(frames));
    std::vector<std::int16_t> right(static_cast<std::size_t>(frames));
    for (std::size_t frame = 0; frame < clip.frames(); ++frame) {
        const std::size_t base = frame * static_cast<std::size_t>(clip.channels);
        left[frame] = to_pcm16(clip.samples[base]);
        // LAME takes separate left and right buffers. For mono the right buffer repeats the left
        // sample (offset 0), and beyond two channels only the first two of each frame are used.
        right[frame] = to_pcm16(clip.samples[base + (clip.channels > 1 ? 1 : 0)]);
    }
    // LAME's documented worst case for the output of one call.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(1.25 * frames + 7200));
    int written = lame_encode_buffer(lame.get(), left.data(), right.data(), frames, out.data(),
                                     static_cast<int>(out.size()));
    if (written < 0) {
        throw std::runtime_error("the MP3 encoder failed (" + std::to_string(written) + ")");
    }
    std::vector<std::uint8_t> tail(7200);
    // The flush emits the frames LAME still holds, into its own 7200-byte buffer.
    const int flushed = lame_encode_flush(lame.get(), tail.data(), static_cast<int>(tail.size()));
    if (flushed < 0) {
        throw std::runtime_error("the MP3 encoder failed to flush");
    }
    // `out` is cut to the bytes actually encoded before the flushed tail is appended.
    out.resize(static_cast<std::size_t>(written));
    out.insert(out.end(), tail.begin(), tail.begin() + flushed);
    return out;
}

// Feeds the input to hip in 4096-byte chunks and keeps only the left channel. sample_rate is
// updated from the header whenever hip reports one parsed.
std::vector<std::int16_t> decode_mp3(const std::vector<std::uint8_t>& bytes, int& sample_rate) {
    std::unique_ptr<hip_global_flags, HipDeleter> hip(hip_decode_init());
    if (!hip) {
        throw std::runtime_error("cannot start the MP3 decoder");
    }
    std::vector<std::int16_t> decoded;
    // Room for four 1152-sample MP3 frames per call and channel.
    std::vector<short> left(1152 * 4);
    std::vector<short> right(1152 * 4);
    mp3data_struct header{};
    sample_rate = 0;
    // The copy is needed because hip takes a non-const unsigned char pointer.
    std::vector<unsigned char> input(bytes.begin(), bytes.end());
    constexpr std::size_t CHUNK = 4096;
    // 10000 bytes are fed as 4096, 4096 and 1808. A final zero-length pass with a null chunk
    // happens only when the size is a multiple of 4096 (including 0), and it ends the loop.
    for (std::size_t at = 0; at <= input.size(); at += CHUNK) {
        const std::size_t length = std::min(CHUNK, input.size() - std::min(at, input.size()));
        unsigned char* chunk = length > 0 ? input.data() + at : nullptr;
        // Feed the chunk once, then drain the decoder with empty calls.
        int produced =
            hip_decode1_headers(hip.get(), chunk, length, left.data(), right.data(), &header);
        // Each call returns one decoded frame at most, so the loop repeats empty calls until hip
        // has nothing more to give.
        while (produced > 0) {
            decoded.insert(decoded.end(), left.begin(), left.begin() + produced);
            produced =
                hip_decode1_headers(hip.get(), nullptr, 0, left.data(), right.data(), &header);
        }
        if (produced < 0) {
            throw std::runtime_error("MP3 data does not decode");
        }
        if (header.header_parsed) {
            sample_rate = header.samplerate;
        }
        if (length == 0) {
            break;
        }
    }
    // A sample rate may already be set here, but the call still throws.
    if (decoded.empty()) {
        throw std::runtime_error("MP3 data holds no sound");
    }
    return decoded;
}

}  // namespace zv::assetgen
