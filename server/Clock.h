#pragma once

#include "storage/Storage.h"

#include <atomic>
#include <chrono>

namespace zv::server {

// The service's source of the current time. Sessions expire and rate-limit windows close by it,
// so tests hand in a clock they can move forward instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the Unix epoch, UTC.
    virtual UnixSeconds now() const = 0;
};

// The wall clock of the machine.
class SystemClock final : public Clock {
public:
    UnixSeconds now() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// A clock that stands still until told to move; safe to read and move from several threads.
class ManualClock final : public Clock {
public:
    explicit ManualClock(UnixSeconds start) : _now(start) {}
    UnixSeconds now() const override { return _now.load(); }
    // Moves the clock forward (or back) by `seconds`.
    void advance(UnixSeconds seconds) { _now += seconds; }

private:
    std::atomic<UnixSeconds> _now;
};

}  // namespace zv::server
