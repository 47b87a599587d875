#include "AssetCatalog.h"

#include "AudioEncoding.h"
#include "BrandPainter.h"
#include "CarPainter.h"
#include "Effects.h"
#include "FingerGuide.h"
#include "Music.h"
#include "SceneryPainter.h"

#include <array>
#include <string>

namespace zv::assetgen {

namespace {

// The introductory effects are speech and noises: 128 kbit/s mono keeps them clear and small.
constexpr int EFFECT_BIT_RATE = 128;

void add_menu_pictures(std::vector<AssetJob>& jobs) {
    // The menu picture is shown as loaded, so it is stored opaque: the game blits it unblended.
    jobs.push_back(
        {"menu/ZVMenu_888x500.png", [] { return paint_menu_picture().opaque_png_bytes(); }});
    jobs.push_back(
        {"menu/Quorvel_2026_button.png", [] { return paint_window_icon().png_bytes(); }});
    jobs.push_back({"menu/login-brand_762x152.png", [] { return paint_logo().png_bytes(); }});
}

void add_scenery(std::vector<AssetJob>& jobs) {
    for (int stage = 1; stage <= STAGE_COUNT; ++stage) {
        for (int layer = 1; layer <= LAYERS_PER_STAGE; ++layer) {
            jobs.push_back(
                {"game/Level" + std::to_string(stage) + "Bg" + std::to_string(layer) + ".png",
                 [stage, layer] { return paint_scenery_layer(stage, layer).png_bytes(); }});
        }
    }
}

void add_car_frames(std::vector<AssetJob>& jobs) {
    const std::array<std::pair<CarMotion, const char*>, 3> sequences{
        {{CarMotion::IDLE, "car_00"},
         {CarMotion::PULLING_AWAY, "car_01"},
         {CarMotion::DRIVING, "car_02"}}};
    for (const auto& [motion, prefix] : sequences) {
        for (int index = 0; index < car_frame_count(motion); ++index) {
            jobs.push_back(
                {std::string("game/") + prefix + "_" + std::to_string(index + 1) + ".png",
                 [motion, index] { return paint_car_frame(motion, index).opaque_png_bytes(); }});
        }
    }
}

void add_finger_guide(std::vector<AssetJob>& jobs) {
    jobs.push_back({"engine/kb_.png", [] { return paint_keyboard(std::nullopt).png_bytes(); }});
    for (const std::string& key : training_keys()) {
        jobs.push_back(
            {"engine/kb_" + key + ".png", [key] { return paint_keyboard(key).png_bytes(); }});
    }
    // One picture per hand at rest and per finger. Each right-hand finger has exactly one
    // picture, so every right-hand letter finds its finger by name or by the game's search, and
    // the search never depends on the order in which the folder is listed.
    for (const Hand hand : {Hand::LEFT, Hand::RIGHT}) {
        const std::string side = hand == Hand::LEFT ? "left_hand_" : "right_hand_";
        jobs.push_back({"engine/" + side + hand_picture_tag(hand, std::nullopt) + ".png",
                        [hand] { return paint_hand(hand, std::nullopt).png_bytes(); }});
        for (const Finger finger : {Finger::PINKY, Finger::RING, Finger::MIDDLE, Finger::INDEX}) {
            jobs.push_back({"engine/" + side + hand_picture_tag(hand, finger) + ".png",
                            [hand, finger] { return paint_hand(hand, finger).png_bytes(); }});
        }
    }
}

void add_music(std::vector<AssetJob>& jobs) {
    jobs.push_back({"midia/music/menu.wav", [] { return encode_wav(compose_music(0)); }});
    for (int stage = 1; stage < MUSIC_PIECE_COUNT; ++stage) {
        jobs.push_back({"midia/music/level" + std::to_string(stage) + ".wav",
                        [stage] { return encode_wav(compose_music(stage)); }});
    }
}

void add_effects(std::vector<AssetJob>& jobs) {
    for (const EffectFile& file : effect_files()) {
        const Effect effect = file.effect;
        jobs.push_back({"midia/effects/" + file.file_name, [effect] {
                            return encode_mp3(synthesise_effect(effect), EFFECT_BIT_RATE);
                        }});
    }
}

}  // namespace

std::vector<AssetJob> asset_catalog() {
    std::vector<AssetJob> jobs;
    // The slowest jobs (music) first, so that the threads finish together.
    add_music(jobs);
    add_effects(jobs);
    add_scenery(jobs);
    add_menu_pictures(jobs);
    add_car_frames(jobs);
    add_finger_guide(jobs);
    return jobs;
}

const std::vector<std::string>& asset_folders() {
    static const std::vector<std::string> folders{"menu", "game", "engine", "midia/music",
                                                  "midia/effects"};
    return folders;
}

}  // namespace zv::assetgen
