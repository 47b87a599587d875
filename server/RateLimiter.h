#pragma once

#include "Clock.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zv::server {

// How many events a key may cause within one window.
struct RateRule {
    int max_events = 10;
    UnixSeconds window_seconds = 900;
};

// Counts events per key (a name, an address) in fixed windows and says how long a key that went
// over its rule must wait. The counters live in this process only: behind a load balancer every
// instance limits on its own, which only makes the limit a little looser.
class RateLimiter {
public:
    RateLimiter(RateRule rule, const Clock& clock);
    // Seconds to wait before `key` may try again; absent while the key is under its rule.
    std::optional<UnixSeconds> retry_after(const std::string& key) const;
    // Counts one event for `key`.
    void record(const std::string& key);
    // Forgets the key's events (a success ends a run of failures).
    void clear(const std::string& key);

private:
    struct Window {
        UnixSeconds started_at = 0;
        int events = 0;
    };
    // Drops windows that have closed, so the table cannot grow without bound.
    void _sweep_closed_windows(UnixSeconds now);

    RateRule _rule;
    const Clock& _clock;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Window> _windows;
    UnixSeconds _last_sweep = 0;
};

}  // namespace zv::server
