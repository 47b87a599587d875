/*
 * Tests write_assets, which turns each AssetJob's path and recipe into a file under a root folder
 * and returns a GenerationReport of the files written, left unchanged and removed, and
 * asset_file_path, which maps a slash-separated asset path onto a filesystem path. Each WriterTest
 * fixture works in its own temporary folder. The tests show that stale files are removed only from
 * a tree that already holds ASSET_TREE_MARKER when a run starts, unless the run asks to keep other
 * files.
 */
#include "AssetWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace zv::assetgen {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// A fresh folder for one test, removed afterwards.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the test and the process id, so test processes running side by
        // side do not share it.
        dir_ = fs::temp_directory_path() /
               ("zv_assetgen_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Cleared first, so files left by an earlier run that did not finish cannot skew the
        // counts.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static AssetJob job(const std::string& path, const std::string& content) {
        // The recipe captures the content by value, so the job stays usable after the argument
        // string is gone.
        return {path,
                [content] { return std::vector<std::uint8_t>(content.begin(), content.end()); }};
    }
    static void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "old";
    }

    fs::path dir_;
};

TEST_F(WriterTest, WritesEveryJobUnderItsExactName) {
    // A name with a multibyte character and one with a double dot before the extension must both
    // be kept exactly as given.
    const std::vector<AssetJob> jobs{job("engine/kb_\xC3\xA7.png", "cedilla"),
                                     job("engine/kb_..png", "dot"),
                                     job("midia/effects/a.mp3", "sound")};
    const GenerationReport report = write_assets(jobs, dir_, 2);
    EXPECT_EQ(report.written, 3);
    EXPECT_EQ(report.unchanged, 0);
    const std::vector<std::uint8_t> cedilla{'c', 'e', 'd', 'i', 'l', 'l', 'a'};
    EXPECT_EQ(read_bytes(dir_ / "engine" / "kb_\xC3\xA7.png"), cedilla);
    EXPECT_TRUE(fs::exists(dir_ / "engine" / "kb_..png"));
    EXPECT_TRUE(fs::exists(dir_ / "midia" / "effects" / "a.mp3"));
    // The marker written here is what lets a later run treat the tree as the generator's own and
    // prune it.
    EXPECT_TRUE(fs::exists(dir_ / ASSET_TREE_MARKER));
}

// A second run with the same bytes leaves the files alone, so nothing that depends on them is
// rebuilt.
TEST_F(WriterTest, LeavesUnchangedFilesUntouched) {
    const std::vector<AssetJob> jobs{job("menu/a.png", "same")};
    write_assets(jobs, dir_, 1);
    const fs::path file = dir_ / "menu" / "a.png";
    // Set an hour back, so any rewrite would show as a later time even on a file system with
    // coarse timestamps.
    const auto old_time = fs::last_write_time(file) - std::chrono::hours(1);
    fs::last_write_time(file, old_time);
    const GenerationReport report = write_assets(jobs, dir_, 1);
    EXPECT_EQ(report.unchanged, 1);
    EXPECT_EQ(report.written, 0);
    EXPECT_EQ(fs::last_write_time(file), old_time);

    // Different bytes count as written and replace the file.
    const GenerationReport changed = write_assets({job("menu/a.png", "new")}, dir_, 1);
    EXPECT_EQ(changed.written, 1);
    EXPECT_EQ(read_bytes(file), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
}

// The game loads every PNG of its engine folder, so a file left from an older catalogue would
// show up in a stage; such files go, but only from a tree that the generator made.
TEST_F(WriterTest, RemovesStaleFilesOnlyFromItsOwnTree) {
    const std::vector<AssetJob> jobs{job("engine/kb_a.png", "a")};
    touch(dir_ / "engine" / "right_hand_old.png");
    // No marker exists before this first run, so the older file must survive.
    write_assets(jobs, dir_, 1);
    EXPECT_TRUE(fs::exists(dir_ / "engine" / "right_hand_old.png"))
        << "the folder was not the generator's before this run";

    touch(dir_ / "engine" / "right_hand_stale.png");
    touch(dir_ / "notes" / "keep.txt");
    // KEEP_OTHERS keeps unknown files even in a marked tree.
    const GenerationReport kept = write_assets(jobs, dir_, 1, Pruning::KEEP_OTHERS);
    EXPECT_EQ(kept.removed, 0);
    EXPECT_TRUE(fs::exists(dir_ / "engine" / "right_hand_stale.png"));

    const GenerationReport pruned = write_assets(jobs, dir_, 1);
    // The default pruning removes both stale engine files, and only those: notes is not one of the
    // generator's folders.
    EXPECT_EQ(pruned.removed, 2);
    EXPECT_FALSE(fs::exists(dir_ / "engine" / "right_hand_old.png"));
    EXPECT_FALSE(fs::exists(dir_ / "engine" / "right_hand_stale.png"));
    EXPECT_TRUE(fs::exists(dir_ / "engine" / "kb_a.png"));
    EXPECT_TRUE(fs::exists(dir_ / "notes" / "keep.txt")) << "not one of the generator's folders";
}

TEST_F(WriterTest, AFailingRecipeIsReportedByNameAndLeavesNoPartialFile) {
    std::vector<AssetJob> jobs{job("game/good.png", "fine")};
    // A recipe that throws; the error must carry both the job's path and its own message.
    jobs.push_back({"game/broken.png", []() -> std::vector<std::uint8_t> {
                        throw std::runtime_error("out of paint");
                    }});
    try {
        write_assets(jobs, dir_, 2);
        FAIL() << "the failure was not reported";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("game/broken.png"), std::string::npos);
        EXPECT_NE(std::string(failure.what()).find("out of paint"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir_ / "game" / "broken.png"));
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().extension(), entry.is_directory() ? "" : entry.path().extension());
        // No temporary .part file may be left anywhere under the root.
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

TEST_F(WriterTest, AnUnwritableFolderIsReported) {
    // A plain file in place of the menu folder makes writing fail; any std::exception is accepted.
    touch(dir_ / "menu");  // a file where the folder should be
    EXPECT_THROW(write_assets({job("menu/a.png", "x")}, dir_, 1), std::exception);
}

TEST(AssetFilePath, SplitsOnSlashesAndKeepsDots) {
    // The double dot stays part of the file name and is never read as a step to the parent folder.
    const fs::path path = asset_file_path("/tmp/asset", "engine/right_hand_ol..png");
    EXPECT_EQ(path, fs::path("/tmp/asset/engine/right_hand_ol..png"));
    EXPECT_EQ(path.filename().string(), "right_hand_ol..png");
    EXPECT_EQ(asset_file_path("/tmp/asset", "midia/music"), fs::path("/tmp/asset/midia/music"));
}

}  // namespace
}  // namespace zv::assetgen
