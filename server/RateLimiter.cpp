/*
 * Counts events per key in fixed windows under one mutex. `record` opens a new window at a key's
 * first event or once the old window has closed, then counts the event in it. `retry_after` tells
 * how long a key at its limit must wait, and `clear` forgets the key.
 */
#include "RateLimiter.h"

namespace zv::server {

namespace {
constexpr std::size_t SWEEP_THRESHOLD = 10000;
}

RateLimiter::RateLimiter(RateRule rule, const Clock& clock) : _rule(rule), _clock(clock) {}

std::optional<UnixSeconds> RateLimiter::retry_after(const std::string& key) const {
    const UnixSeconds now = _clock.now();
    std::lock_guard lock(_mutex);
    const auto it = _windows.find(key);
    if (it == _windows.end()) return std::nullopt;
    const UnixSeconds closes_at = it->second.started_at + _rule.window_seconds;
    // For example, with 10 events per 900 s, a window started at 1000 blocks from its tenth event
    // until 1900, so at 1600 the wait is 300.
    if (now >= closes_at || it->second.events < _rule.max_events) return std::nullopt;
    return closes_at - now;
}

void RateLimiter::record(const std::string& key) {
    const UnixSeconds now = _clock.now();
    std::lock_guard lock(_mutex);
    // Sweeps only once the table holds 10,000 keys or more, and at most once per clock second.
    if (_windows.size() >= SWEEP_THRESHOLD && now != _last_sweep) _sweep_closed_windows(now);
    auto& window = _windows[key];
    if (window.events == 0 || now >= window.started_at + _rule.window_seconds) window = Window{now, 0};
    ++window.events;
}

void RateLimiter::clear(const std::string& key) {
    std::lock_guard lock(_mutex);
    _windows.erase(key);
}

void RateLimiter::_sweep_closed_windows(UnixSeconds now) {
    _last_sweep = now;
    for (auto it = _windows.begin(); it != _windows.end();) {
        if (now >= it->second.started_at + _rule.window_seconds) it = _windows.erase(it);
        else ++it;
    }
}

}  // namespace zv::server
