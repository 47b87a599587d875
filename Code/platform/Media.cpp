/*
 * Starts and stops SDL and its image, font and mixer libraries, and records in audio_open whether
 * the mixer opened for stop_media and audio_available.
 */
#include "platform/Media.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

namespace zv {

namespace {
bool audio_open = false;
}

void start_media() {
    // Keeps SDL from installing its own SIGINT/SIGTERM handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    // Audio starts separately, so its failure leaves video, events and fonts running.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        audio_open = Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) == 0;
        if (audio_open) Mix_Init(MIX_INIT_MP3);
    }
}

void stop_media() {
    if (audio_open) {
        Mix_HookMusicFinished(nullptr);
        Mix_HaltMusic();
        Mix_CloseAudio();
        Mix_Quit();
        // Reset so a second call skips the mixer.
        audio_open = false;
    }
    if (TTF_WasInit() != 0) TTF_Quit();
    IMG_Quit();
    SDL_Quit();
}

bool audio_available() { return audio_open; }

}  // namespace zv
