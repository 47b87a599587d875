/*
 * Finds the program's two folders: resolve_app_roots chooses them from an executable path and an
 * optional package data folder, and the public getters feed it the link behind /proc/self/exe and
 * ZOVIRIVA_DATA_DIR on every call, so nothing is cached and a changed environment counts at the
 * next call. asset_path joins its parts onto the runtime root's asset folder.
 */
#include "AppPaths.h"

#include <cstdlib>
#include <system_error>

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr const char* PACKAGE_DATA_ENV = "ZOVIRIVA_DATA_DIR";
constexpr const char* INSTALLED_DATA_FOLDER = "share/zoviriva";

bool _holds_assets(const fs::path& folder) {
    std::error_code error;
    // The error_code overload turns an absent or unreadable folder into false instead of an
    // exception.
    return fs::is_directory(folder / "asset", error);
}

fs::path _resolved(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    // When resolution fails the path is only tidied lexically, so this never throws.
    return error ? path.lexically_normal() : canonical;
}

fs::path _this_executable() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the fallback name lies in the working directory, so its parent
    // is that directory.
    return error ? fs::current_path() / "zoviriva" : executable;
}

std::optional<fs::path> _package_data_dir() {
    const char* value = std::getenv(PACKAGE_DATA_ENV);
    // A set but empty variable counts as unset.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

AppRoots _current_roots() { return resolve_app_roots(_this_executable(), _package_data_dir()); }

}  // namespace

AppRoots resolve_app_roots(const fs::path& executable, const std::optional<fs::path>& package_data_dir) {
    const fs::path executable_folder = _resolved(executable).parent_path();
    if (package_data_dir) {
        return {_resolved(*package_data_dir), executable_folder};
    }
    if (_holds_assets(executable_folder)) {
        return {executable_folder, executable_folder};
    }
    const fs::path installed = _resolved(executable_folder.parent_path() / INSTALLED_DATA_FOLDER);
    if (_holds_assets(installed)) {
        return {installed, installed};
    }
    return {executable_folder, executable_folder};
}

fs::path get_runtime_root() { return _current_roots().runtime_root; }

fs::path get_executable_root() { return _current_roots().executable_root; }

fs::path asset_path(std::initializer_list<std::string_view> parts) {
    fs::path path = get_runtime_root() / "asset";
    for (std::string_view part : parts) path /= fs::path(std::string(part));
    return path;
}

}  // namespace zv
