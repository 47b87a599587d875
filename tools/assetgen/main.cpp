// zoviriva-assetgen: draws every picture and synthesises every sound of the game's asset tree.
//
//   zoviriva-assetgen --out DIR [--threads N] [--only TEXT] [--list] [--contact-sheet FILE]
//
// --out names the asset folder to fill (the build passes its `asset` folder); --only makes just
// the files whose path contains TEXT; --list prints the catalogue instead of making it;
// --contact-sheet also lays every picture of the tree out on one PNG for review.

#include "AssetCatalog.h"
#include "AssetWriter.h"
#include "ContactSheet.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The command line, once read.
struct Options {
    std::string out_dir;
    std::optional<std::string> only;
    int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    bool list = false;
    std::optional<std::string> contact_sheet;
};

constexpr std::string_view USAGE =
    "usage: zoviriva-assetgen --out DIR [--threads N] [--only TEXT] [--list] [--contact-sheet FILE]\n";

// Reads the arguments; absent when they are wrong, after saying why.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool has_value = index + 1 < argc;
        if (argument == "--list") {
            options.list = true;
        } else if (argument == "--out" && has_value) {
            options.out_dir = argv[++index];
        } else if (argument == "--contact-sheet" && has_value) {
            options.contact_sheet = argv[++index];
        } else if (argument == "--only" && has_value) {
            options.only = argv[++index];
        } else if (argument == "--threads" && has_value) {
            const std::string_view value = argv[++index];
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), options.threads);
            if (error != std::errc() || end != value.data() + value.size() || options.threads < 1) {
                std::cerr << "zoviriva-assetgen: --threads takes a whole number from 1 up\n";
                return std::nullopt;
            }
        } else {
            std::cerr << "zoviriva-assetgen: unknown or incomplete argument '" << argument << "'\n"
                      << USAGE;
            return std::nullopt;
        }
    }
    if (!options.list && options.out_dir.empty()) {
        std::cerr << USAGE;
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        return 2;
    }
    std::vector<zv::assetgen::AssetJob> jobs = zv::assetgen::asset_catalog();
    if (options->only) {
        std::erase_if(jobs, [&](const zv::assetgen::AssetJob& job) {
            return job.path.find(*options->only) == std::string::npos;
        });
    }
    if (options->list) {
        for (const zv::assetgen::AssetJob& job : jobs) {
            std::cout << job.path << '\n';
        }
        return 0;
    }
    try {
        const auto started = std::chrono::steady_clock::now();
        // A partial run (--only) must not prune the files that it did not make.
        const auto report =
            options->only ? zv::assetgen::write_assets(jobs, options->out_dir, options->threads,
                                                       zv::assetgen::Pruning::KEEP_OTHERS)
                          : zv::assetgen::write_assets(jobs, options->out_dir, options->threads,
                                                       zv::assetgen::Pruning::REMOVE_STALE);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        std::cout << "zoviriva-assetgen: " << report.written << " written, " << report.unchanged
                  << " unchanged, " << report.removed << " stale removed in " << elapsed.count()
                  << " ms\n";
        if (options->contact_sheet) {
            const int pictures = zv::assetgen::write_contact_sheet(options->out_dir, *options->contact_sheet);
            std::cout << "zoviriva-assetgen: contact sheet of " << pictures << " pictures in "
                      << *options->contact_sheet << '\n';
        }
    } catch (const std::exception& failure) {
        std::cerr << "zoviriva-assetgen: " << failure.what() << '\n';
        return 1;
    }
    return 0;
}
