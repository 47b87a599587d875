#pragma once

#include "AssetCatalog.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace zv::assetgen {

// What one run of the generator did to the asset tree.
struct GenerationReport {
    int written = 0;    // files created or changed
    int unchanged = 0;  // files whose bytes were already right (left untouched, mtime kept)
    int removed = 0;    // stale files deleted from the generator's own folders
};

// Whether a run removes the files of its folders that no job makes.
enum class Pruning { REMOVE_STALE, KEEP_OTHERS };

// Makes every job of `jobs` and writes it under `asset_dir`, using up to `threads` threads.
// Each file is written to a temporary name and renamed, so an interrupted run never leaves a
// truncated picture behind. With REMOVE_STALE, files in the generator's folders that no job makes
// (left over from an older catalogue) are removed, because the game loads every PNG of its engine
// folder; this happens only in a folder that the generator made, recognised by its marker file,
// so pointing the generator at a wrong folder deletes nothing. Throws std::runtime_error naming the
// file on the first failure.
GenerationReport write_assets(const std::vector<AssetJob>& jobs,
                              const std::filesystem::path& asset_dir, int threads,
                              Pruning pruning = Pruning::REMOVE_STALE);

// The marker file that tells a generated asset tree apart from any other folder.
inline constexpr const char* ASSET_TREE_MARKER = ".zoviriva-assetgen";

// The path of a catalogue entry below `asset_dir`, its UTF-8 name kept byte for byte.
std::filesystem::path asset_file_path(const std::filesystem::path& asset_dir,
                                      const std::string& relative_path);

}  // namespace zv::assetgen
