/*
 * Implements SystemRandom with a Mersenne Twister seeded once from std::random_device.
 */
#include "platform/Random.h"

namespace zv {

SystemRandom::SystemRandom() : engine_(std::random_device{}()) {}

std::size_t SystemRandom::pick_index(std::size_t count) {
    // The bounds are inclusive: count 3 gives 0, 1 or 2.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine_);
}

}  // namespace zv
