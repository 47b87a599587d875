#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv::assetgen {

// One file of the asset tree and the recipe that makes its bytes. Recipes share nothing, so they
// may run on any thread in any order and still give the same bytes.
struct AssetJob {
    std::string path;  // relative to the asset folder, '/'-separated, UTF-8 ("engine/kb_ç.png")
    std::function<std::vector<std::uint8_t>()> make;
};

// Every file that the game loads from its asset tree, pictures and sounds.
std::vector<AssetJob> asset_catalog();

// The folders of the asset tree that the generator owns, relative to the asset folder.
const std::vector<std::string>& asset_folders();

}  // namespace zv::assetgen
