#pragma once

#include "Synth.h"

#include <string>
#include <vector>

namespace zv::assetgen {

// The introductory sounds of stage 1, in the order the stage plays them: a police radio call, a
// voice, footsteps, a door, the car starting, a police car approaching and a second radio call.
enum class Effect {
    POLICE_RADIO_1,
    VOICE,
    FOOTSTEPS,
    DOOR,
    TURN_ON,
    POLICE_APPROACHING,
    POLICE_RADIO_2
};

// The seven effects with their file names, in playing order.
struct EffectFile {
    Effect effect;
    std::string file_name;
};
const std::vector<EffectFile>& effect_files();

// One effect, synthesised in mono: a few seconds that begin and end in silence.
AudioClip synthesise_effect(Effect effect);

}  // namespace zv::assetgen
