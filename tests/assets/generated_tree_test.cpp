#include "AssetCatalog.h"
#include "AssetWriter.h"
#include "AudioEncoding.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

// The tree that the build laid out with zoviriva-assetgen, checked as the game will find it.
namespace zv::assetgen {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

const fs::path BUILT_TREE = ZV_TEST_ASSET_DIR;

TEST(GeneratedTree, HoldsExactlyTheCatalogue) {
    std::set<fs::path> expected;
    for (const AssetJob& job : asset_catalog()) {
        expected.insert(asset_file_path(BUILT_TREE, job.path));
        EXPECT_TRUE(fs::is_regular_file(asset_file_path(BUILT_TREE, job.path))) << job.path;
    }
    for (const std::string& folder : asset_folders()) {
        for (const auto& entry : fs::directory_iterator(asset_file_path(BUILT_TREE, folder))) {
            if (entry.is_regular_file()) {
                EXPECT_TRUE(expected.contains(entry.path())) << entry.path() << " is not made";
            }
        }
    }
}

// Every picture of the engine folder loads: the game loads them all and needs each one.
TEST(GeneratedTree, EveryEnginePictureDecodes) {
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(BUILT_TREE / "engine")) {
        const Canvas picture = Canvas::from_png(read_bytes(entry.path()));
        EXPECT_GT(picture.width(), 0) << entry.path();
        ++pictures;
    }
    EXPECT_EQ(pictures, 41);
}

// The menu picture is blitted as loaded and the car frames are keyed by colour: both are stored
// without an alpha channel, so the game never blends them. The pictures with transparent parts
// keep their alpha (the sky layers, opaque anyway, may be stored either way).
TEST(GeneratedTree, OpaquePicturesAreStoredWithoutAlpha) {
    constexpr std::size_t COLOUR_TYPE_AT = 25;  // in the PNG header chunk
    constexpr std::uint8_t RGB = 2;
    constexpr std::uint8_t RGBA = 6;
    for (const AssetJob& job : asset_catalog()) {
        if (!job.path.ends_with(".png")) {
            continue;
        }
        const std::vector<std::uint8_t> png = read_bytes(asset_file_path(BUILT_TREE, job.path));
        ASSERT_GT(png.size(), COLOUR_TYPE_AT) << job.path;
        const bool opaque =
            job.path.starts_with("game/car_") || job.path.starts_with("menu/ZVMenu");
        const bool sky = job.path.starts_with("game/Level") && job.path.ends_with("Bg1.png");
        if (!sky) {
            EXPECT_EQ(png[COLOUR_TYPE_AT], opaque ? RGB : RGBA) << job.path;
        }
    }
}

TEST(GeneratedTree, EffectsDecodeAtTheirLength) {
    for (const AssetJob& job : asset_catalog()) {
        if (!job.path.ends_with(".mp3")) {
            continue;
        }
        int sample_rate = 0;
        const auto samples =
            decode_mp3(read_bytes(asset_file_path(BUILT_TREE, job.path)), sample_rate);
        EXPECT_EQ(sample_rate, 44100) << job.path;
        EXPECT_GT(samples.size(), 44100U) << job.path;
    }
}

// The same source gives the same bytes: making a sample of the catalogue again in this process
// reproduces what the build's generator wrote, pictures and sounds alike.
TEST(GeneratedTree, RemakingFilesGivesTheSameBytes) {
    const std::vector<AssetJob> jobs = asset_catalog();
    for (std::size_t index = 0; index < jobs.size(); index += 6) {
        EXPECT_EQ(jobs[index].make(), read_bytes(asset_file_path(BUILT_TREE, jobs[index].path)))
            << jobs[index].path;
    }
}

}  // namespace
}  // namespace zv::assetgen
