#pragma once

#include <cstddef>
#include <random>
#include <span>

namespace zv {

// A uniform choice, replaceable by tests that need a known sequence.
class Random {
public:
    virtual ~Random() = default;
    // A uniformly chosen index below `count` (count > 0).
    virtual std::size_t pick_index(std::size_t count) = 0;

    template <typename T>
    const T& choice(std::span<const T> items) {
        return items[pick_index(items.size())];
    }
};

// Seeded from the system's entropy source: every run asks a different sequence.
class SystemRandom final : public Random {
public:
    SystemRandom();
    std::size_t pick_index(std::size_t count) override;

private:
    std::mt19937 engine_;
};

}  // namespace zv
