#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zv::server {

// The cost of one password hash. The defaults are OWASP's minimum for argon2id: 19 MiB, 2 passes.
struct HashCost {
    std::size_t memory_bytes = 19u * 1024u * 1024u;
    unsigned long long passes = 2;
};

// Hashes and checks passwords with argon2id (libsodium). Checking a name that has no account runs
// the same check against a hash made at start-up, so an unknown name costs what a wrong password
// costs and the two cannot be told apart by time.
class PasswordHasher {
public:
    explicit PasswordHasher(HashCost cost = {});
    // The encoded argon2id string (algorithm, cost, salt and hash) to store for `password`.
    std::string hash(std::string_view password) const;
    // True when `password` matches `encoded`.
    bool verify(std::string_view password, const std::string& encoded) const;
    // Spends the same work as `verify` on a stand-in hash; always false.
    bool verify_unknown(std::string_view password) const;

private:
    HashCost _cost;
    std::string _stand_in_hash;
};

// Starts libsodium once; throws when the library cannot start.
void ensure_sodium_ready();

// 32 random bytes in URL-safe base64 without padding (43 characters): the token a player holds.
std::string new_session_token();

// The raw 32-byte SHA-256 of a token: the only form in which the service keeps it.
std::string token_digest(std::string_view token);

// The token of an "Authorization: Bearer …" header; absent when the header is missing, another
// scheme, or not shaped like one of our tokens.
std::optional<std::string> bearer_token(std::string_view authorization);

}  // namespace zv::server
