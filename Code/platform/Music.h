#pragma once

#include <filesystem>

namespace zv {

// The one music stream. Without an audio device, or with a file that cannot be loaded, these do
// nothing and report false: the game runs silent.
class Music {
public:
    // Plays `path` from its beginning, looping for ever, in place of whatever played.
    static bool play_looping(const std::filesystem::path& path);
    // Plays `path` once; when it ends, an event of music_finished_event_type() is queued.
    static bool play_once(const std::filesystem::path& path);
    // Stops the stream (and frees the playing file).
    static void stop();

private:
    static bool _play(const std::filesystem::path& path, int loops);
};

}  // namespace zv
