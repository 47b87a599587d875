#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// Where the program finds its read-only data (the runtime root, which holds `asset/`) and where
// the user may place a `.env` file (the executable root).
//
// The rule, tried in order:
// 1. A packaged build: the package's launcher sets ZOVIRIVA_DATA_DIR to the folder into which it
//    unpacked the data. That folder is the runtime root; the executable's own folder (symbolic
//    links resolved) is the executable root.
// 2. A build tree or a portable folder: the executable's folder holds `asset/`. Both roots are
//    that folder.
// 3. An installed tree (`cmake --install`): the executable lies in PREFIX/bin and the data in
//    PREFIX/share/zoviriva, found relative to the executable. Both roots are that data folder.
// When none of these holds, both roots are the executable's folder, so a missing picture is
// reported by its full path there.
struct AppRoots {
    std::filesystem::path runtime_root;
    std::filesystem::path executable_root;
    bool operator==(const AppRoots&) const = default;
};

// The rule above as a pure function: `executable` is the program's path (links resolved),
// `package_data_dir` the launcher's folder when it set one.
AppRoots resolve_app_roots(const std::filesystem::path& executable,
                           const std::optional<std::filesystem::path>& package_data_dir);

// The roots of this process, worked out from /proc/self/exe and the environment at each call.
std::filesystem::path get_runtime_root();
std::filesystem::path get_executable_root();

// The runtime root joined with `asset` and each part in order. Only joins: checks nothing.
std::filesystem::path asset_path(std::initializer_list<std::string_view> parts);

}  // namespace zv
