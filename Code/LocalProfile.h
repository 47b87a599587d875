#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "PlayerProfile.h"

namespace zv {

// The signed-in player's copy on this machine, so that the player is still signed in when the
// program starts again: the record in `player_profile.json` and the service's session token in
// `session_token`, both in the profile folder ("ZOViriva" under LOCALAPPDATA, or under the home
// folder when LOCALAPPDATA is unset or empty), worked out anew at every call.
//
// Both files are written through a temporary file in the same folder that is then renamed over
// the old one, so a failed write leaves the previous file whole. The token file is readable and
// writable by the user alone and holds the token and nothing else; it is never logged or shown.

// The folder name below LOCALAPPDATA or the home folder.
inline constexpr std::string_view APP_DIRECTORY_NAME = "ZOViriva";
// The profile file's name in that folder.
inline constexpr std::string_view PROFILE_FILE_NAME = "player_profile.json";
// The session token file's name in that folder.
inline constexpr std::string_view SESSION_TOKEN_FILE_NAME = "session_token";

// A profile or token file that cannot be read, parsed or written; the message says why.
class LocalProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the profile file is now.
std::filesystem::path get_profile_path();

// The stored player; absent when there is no file or the stored object lacks one of the six
// keys. Values are taken leniently (see below); members beyond the six land in `extra_members`.
// Throws LocalProfileError when the file cannot be read, is not UTF-8, is not JSON or does not
// hold a JSON object.
std::optional<PlayerProfile> load_local_profile();

// Writes the record: two-space indent, members in order (the six, then any extra members), all
// text escaped to ASCII, no line end after the closing brace. Creates the folder and its
// parents. Throws LocalProfileError on failure, leaving any previous file as it was.
void save_local_profile(const PlayerProfile& profile);

// Whether `token` has the form of a bearer token (RFC 6750): letters, digits, "-._~+/", then
// optional "=" padding; nothing else, so it can travel in a header unchanged.
bool is_valid_session_token(std::string_view token);

// The stored session token; absent when there is none or the file holds no valid token.
// Throws LocalProfileError when the file exists but cannot be read.
std::optional<std::string> load_session_token();

// Replaces the stored session token; the empty text removes it, so no earlier player's token
// outlives a sign-in without one. Throws std::invalid_argument for a malformed token and
// LocalProfileError when the file cannot be written.
void save_session_token(std::string_view token);

// The module's inner steps, reachable for its tests.
namespace local_profile_detail {

// The profile folder worked out from the environment of this moment.
std::filesystem::path _get_profile_directory();

// The profile file's exact bytes for `profile`.
std::string _encode_profile(const PlayerProfile& profile);

// The record held by a stored JSON object; absent when one of the six keys is missing.
// current_stage and highest_score read a whole number, a real (cut toward zero), true, or a text
// holding a whole number, saturating at the type's range; anything else gives 1 and 0. Texts
// other than JSON strings are kept in their JSON form; null gives the empty text.
std::optional<PlayerProfile> _profile_from_json(const nlohmann::ordered_json& object);

// Writes `bytes` to `target` through a new file in the same folder renamed over it; the new
// file gets `mode` (less the umask). Throws LocalProfileError, leaving `target` untouched.
void _write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                            unsigned mode);

}  // namespace local_profile_detail

}  // namespace zv
