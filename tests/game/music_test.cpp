/*
 * Checks sound playback. Tests write short silent WAV files into the harness tree, start playback
 * through Music or a Menu, and poll take_event_batch for a music_finished event. The mixer plays
 * in real time, not on the fake clock, so waits here use real sleeps and deadlines.
 */
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "AppPaths.h"
#include "Menu.h"
#include "harness/ScreenHarness.h"
#include "platform/Events.h"
#include "platform/Media.h"
#include "platform/Music.h"

namespace zv {
namespace {

using testing::ScreenHarness;

// A mono 16-bit PCM WAV of silence, `milliseconds` long.
void write_silence_wav(const std::filesystem::path& path, int milliseconds) {
    const std::uint32_t rate = 22050;
    // For 150 ms: 22050 × 150 / 1000 = 3307 samples, so 6614 data bytes at two bytes each.
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    const std::uint32_t data_bytes = samples * 2;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after itself: 4 bytes of "WAVE", a 24-byte fmt chunk and the
    // 8-byte data header, hence 36 plus the data.
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    // This is a PCM fmt chunk: size 16, format 1, one channel, the rate, a byte rate of two bytes
    // per sample, block align 2 and 16 bits.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    const std::vector<char> silence(data_bytes, 0);
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

bool wait_for_music_finished(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each batch is read whole; events other than music_finished are dropped, and the loop
        // polls every 10 ms until the limit.
        for (const InputEvent& event : take_event_batch()) {
            if (event.kind == InputEvent::Kind::music_finished) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(MusicStream, PlayedOnceAnnouncesItsEnd) {
    ScreenHarness harness;
    ASSERT_TRUE(audio_available()) << "the dummy audio driver opens";
    const auto effect = harness.runtime_root() / "asset/midia/effects/short.wav";
    write_silence_wav(effect, 150);
    ASSERT_TRUE(Music::play_once(effect));
    EXPECT_TRUE(wait_for_music_finished(std::chrono::seconds(3)));
}

TEST(MusicStream, StoppingAnnouncesNothingAndMissingFilesAreSilent) {
    ScreenHarness harness;
    const auto effect = harness.runtime_root() / "asset/midia/effects/short.wav";
    write_silence_wav(effect, 150);
    ASSERT_TRUE(Music::play_once(effect));
    Music::stop();
    // A stopped sound must raise no finish notice in 400 ms, and a missing file must report
    // failure rather than play.
    EXPECT_FALSE(wait_for_music_finished(std::chrono::milliseconds(400)));
    EXPECT_FALSE(Music::play_looping(harness.runtime_root() / "asset/midia/music/missing.wav"));
}

TEST(MenuMusic, StartsFromTheBeginningAtEveryOpening) {
    ScreenHarness harness;
    // Five seconds is long enough that the music is still playing when it is checked 600 ms later.
    write_silence_wav(asset_path({"midia", "music", "menu.wav"}), 5000);
    ScreenHarness::push_key(SDLK_RETURN);
    Menu(harness.window()).run();
    ASSERT_EQ(Mix_PlayingMusic(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_GT(Mix_GetMusicPosition(nullptr), 0.3);

    ScreenHarness::push_key(SDLK_RETURN);
    Menu(harness.window()).run();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // Below 0.3 s means the second menu restarted the music instead of letting it continue.
    EXPECT_LT(Mix_GetMusicPosition(nullptr), 0.3);
}

}  // namespace
}  // namespace zv
