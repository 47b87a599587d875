#include "platform/Music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/Events.h"
#include "platform/Media.h"

namespace zv {

namespace {

Mix_Music* playing = nullptr;

// Runs on the audio thread: it may only queue an event for the screen's loop.
void _announce_music_finished() {
    SDL_Event event{};
    event.type = music_finished_event_type();
    SDL_PushEvent(&event);
}

}  // namespace

bool Music::play_looping(const std::filesystem::path& path) { return _play(path, -1); }

bool Music::play_once(const std::filesystem::path& path) { return _play(path, 0); }

void Music::stop() {
    if (!audio_available()) return;
    Mix_HookMusicFinished(nullptr);
    Mix_HaltMusic();
    if (playing != nullptr) {
        Mix_FreeMusic(playing);
        playing = nullptr;
    }
}

bool Music::_play(const std::filesystem::path& path, int loops) {
    if (!audio_available()) return false;
    stop();
    music_finished_event_type();  // registered before the audio thread may need it
    playing = Mix_LoadMUS(path.c_str());
    if (playing == nullptr) return false;
    Mix_HookMusicFinished(_announce_music_finished);
    if (Mix_PlayMusic(playing, loops) != 0) {
        stop();
        return false;
    }
    return true;
}

}  // namespace zv
