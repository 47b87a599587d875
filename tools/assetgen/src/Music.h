#pragma once

#include "Synth.h"

namespace zv::assetgen {

// The pieces of music: 0 is the menu's, 1 to 7 the stages'.
inline constexpr int MUSIC_PIECE_COUNT = 8;

// One piece of music, composed and played by the synthesiser: eight bars of lead, bass, chords
// and drums in stereo. The piece is a seamless loop: notes and echoes that ring past the last
// bar continue at the first, so looping it forever never clicks.
AudioClip compose_music(int piece);

}  // namespace zv::assetgen
