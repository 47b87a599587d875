#pragma once

#include <filesystem>

namespace zv::assetgen {

// Lays every picture of the asset tree out on one sheet, each scaled into a labelled cell over a
// checkerboard (so transparency shows), for a person to review the art at a glance. Writes it as
// PNG to `sheet_path`; returns how many pictures it holds.
int write_contact_sheet(const std::filesystem::path& asset_dir, const std::filesystem::path& sheet_path);

}  // namespace zv::assetgen
