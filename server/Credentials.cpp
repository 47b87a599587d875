/*
 * Credential helpers built on libsodium: Argon2id password hashes at a set cost, random 32-byte
 * session tokens sent as 43 characters of unpadded base64url, SHA-256 digests of tokens for
 * storage, and a Bearer header parser that accepts only that token shape. The hasher keeps a hash
 * of a random password, so checking an unknown name costs the same as checking a real one.
 */
#include "Credentials.h"

#include <sodium.h>

#include <stdexcept>

namespace zv::server {

namespace {

constexpr std::size_t TOKEN_BYTES = 32;
// 32 bytes are 256 bits, which unpadded base64 writes as ceil(256/6) = 43 characters.
constexpr std::size_t TOKEN_TEXT_LENGTH = 43;

bool _is_base64url(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool _iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

void ensure_sodium_ready() {
    // sodium_init returns 1 when it has already started, so only a negative result is a failure
    // and repeated calls are harmless.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

PasswordHasher::PasswordHasher(HashCost cost) : _cost(cost) {
    ensure_sodium_ready();
    char random_password[33];
    randombytes_buf(random_password, 32);
    random_password[32] = '\0';
    // The random bytes may include zeros, which does not matter because the length is passed
    // explicitly.
    _stand_in_hash = hash(std::string_view(random_password, 32));
}

std::string PasswordHasher::hash(std::string_view password) const {
    char encoded[crypto_pwhash_STRBYTES];
    // The encoded string records the algorithm and its parameters, so verify also works on hashes
    // made at another cost.
    if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), _cost.passes, _cost.memory_bytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return encoded;
}

bool PasswordHasher::verify(std::string_view password, const std::string& encoded) const {
    return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::verify_unknown(std::string_view password) const {
    (void)verify(password, _stand_in_hash);
    return false;
}

std::string new_session_token() {
    unsigned char bytes[TOKEN_BYTES];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(TOKEN_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The raw bytes are wiped once encoded; only the text leaves.
    sodium_memzero(bytes, sizeof bytes);
    return text;
}

std::string token_digest(std::string_view token) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::optional<std::string> bearer_token(std::string_view authorization) {
    const auto space = authorization.find(' ');
    // The scheme is compared ASCII case-insensitively and the token is trimmed of spaces, so
    // 'bearer  <token> ' is accepted. Any other length or character is refused.
    if (space == std::string_view::npos || !_iequals(authorization.substr(0, space), "bearer")) return std::nullopt;
    auto token = authorization.substr(space + 1);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token.size() != TOKEN_TEXT_LENGTH) return std::nullopt;
    for (char c : token)
        if (!_is_base64url(c)) return std::nullopt;
    return std::string(token);
}

}  // namespace zv::server
