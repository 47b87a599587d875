/*
 * Turns a list of asset jobs into files under one asset folder. Each job's bytes are made,
 * compared with what is already on disk, and written through a ".part" file and a rename only when
 * they differ. write_assets runs the jobs on a pool of threads that take indices from a shared
 * atomic counter, and records counts and the first exception in one SharedProgress under its
 * mutex. Pruning runs only after every job has succeeded, and only when the marker file existed
 * before the run. The marker is written at the end of each successful run, so a fresh folder is
 * pruned from its second run on.
 */
#include "AssetWriter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zv::assetgen {

namespace fs = std::filesystem;

namespace {

// The bytes of `path`, or absent when it cannot be read (a missing file is simply rewritten).
std::optional<std::vector<std::uint8_t>> read_existing(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // istreambuf_iterator copies the raw bytes until the end of the stream, so the result holds
    // the whole file.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_atomically(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The temporary sits beside the target with ".part" appended, e.g. "engine/kb.png" becomes
    // "engine/kb.png.part".
    fs::path temporary = path;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing before the check makes a failed flush at close show up in the stream state too.
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    // The rename replaces any existing target. On failure the partial file is removed, with the
    // same error_code absorbing any error from that removal.
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Results of the worker threads, gathered under one lock.
struct SharedProgress {
    std::mutex lock;
    GenerationReport report;
    // Holds the first exception caught by any worker; later ones are dropped, and write_assets
    // rethrows this one.
    std::exception_ptr first_failure;
};

// Only failures inside make() are rewrapped with the job's path. Filesystem and write errors
// propagate as they are.
void make_one(const AssetJob& job, const fs::path& asset_dir, SharedProgress& progress) {
    const fs::path target = asset_file_path(asset_dir, job.path);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = job.make();
    } catch (const std::exception& failure) {
        throw std::runtime_error("cannot make " + job.path + ": " + failure.what());
    }
    fs::create_directories(target.parent_path());
    // An unreadable or missing file gives an empty optional, which never equals the bytes, so the
    // file is written.
    const bool same = read_existing(target) == bytes;
    if (!same) {
        write_atomically(target, bytes);
    }
    // The lock guards only the counters. Making, reading and writing happen outside it, so workers
    // do not wait on each other's file work.
    const std::lock_guard guard(progress.lock);
    (same ? progress.report.unchanged : progress.report.written) += 1;
}

void run_jobs(const std::vector<AssetJob>& jobs, const fs::path& asset_dir, int threads,
              SharedProgress& progress) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto worker = [&] {
        // next++ hands each index to exactly one thread. Once `failed` is set, no thread starts a
        // new job, but jobs already running finish.
        for (std::size_t index = next++; index < jobs.size() && !failed; index = next++) {
            try {
                make_one(jobs[index], asset_dir, progress);
            } catch (...) {
                const std::lock_guard guard(progress.lock);
                if (!progress.first_failure) {
                    progress.first_failure = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::jthread> pool;
    // The calling thread is also a worker, so threads = 4 starts 3 jthreads. Zero or negative
    // counts start none.
    for (int count = 1; count < std::max(1, threads); ++count) {
        pool.emplace_back(worker);
    }
    // The jthreads in `pool` join when it is destroyed at the end of the function, so `progress`
    // is complete when run_jobs returns.
    worker();
}

// Only regular files directly inside each owned folder are considered; subfolders and their
// contents are left alone.
int remove_stale_files(const std::vector<AssetJob>& jobs, const fs::path& asset_dir) {
    std::set<fs::path> expected;
    for (const AssetJob& job : jobs) {
        // Built with the same asset_file_path as the writes, so the set entries compare equal to
        // directory entries.
        expected.insert(asset_file_path(asset_dir, job.path));
    }
    int removed = 0;
    for (const std::string& folder : asset_folders()) {
        const fs::path directory = asset_file_path(asset_dir, folder);
        if (!fs::is_directory(directory)) {
            continue;
        }
        // Paths are collected first and deleted afterwards, so the folder does not change while it
        // is being iterated.
        std::vector<fs::path> stale;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            if (entry.is_regular_file() && !expected.contains(entry.path())) {
                stale.push_back(entry.path());
            }
        }
        for (const fs::path& path : stale) {
            // fs::remove returns false for a file that has already vanished, so only actual
            // deletions are counted; other errors throw.
            removed += fs::remove(path) ? 1 : 0;
        }
    }
    return removed;
}

}  // namespace

// Splits at '/' and appends each segment. For example, "engine/kb.png" becomes asset_dir /
// "engine" / "kb.png". With "ab", find gives npos, which is clipped to 2, then start becomes 3 and
// the loop ends.
fs::path asset_file_path(const fs::path& asset_dir, const std::string& relative_path) {
    fs::path result = asset_dir;
    std::size_t start = 0;
    while (start <= relative_path.size()) {
        const std::size_t slash = std::min(relative_path.find('/', start), relative_path.size());
        result /= relative_path.substr(start, slash - start);
        start = slash + 1;
    }
    return result;
}

GenerationReport write_assets(const std::vector<AssetJob>& jobs, const fs::path& asset_dir,
                              int threads, Pruning pruning) {
    // Checked before anything is created, so a folder without the marker is never pruned in this
    // run.
    const bool owned = fs::exists(asset_dir / ASSET_TREE_MARKER);
    fs::create_directories(asset_dir);

    SharedProgress progress;
    run_jobs(jobs, asset_dir, threads, progress);
    if (progress.first_failure) {
        std::rethrow_exception(progress.first_failure);
    }
    if (owned && pruning == Pruning::REMOVE_STALE) {
        progress.report.removed = remove_stale_files(jobs, asset_dir);
    }
    // This is reached only when every job succeeded, and it runs whatever the pruning mode.
    std::ofstream(asset_dir / ASSET_TREE_MARKER)
        << "Made by zoviriva-assetgen; files in its folders that it does not make are removed.\n";
    return progress.report;
}

}  // namespace zv::assetgen
