#pragma once

#include "Canvas.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zv::assetgen::testing {

// The bytes of a file, empty when it cannot be read.
inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// True when `pixel` is within `tolerance` of `color` in each of red, green and blue.
inline bool near_color(const Pixel& pixel, const Color& color, int tolerance) {
    const auto close = [tolerance](std::uint8_t component, double expected) {
        return std::abs(static_cast<int>(component) -
                        static_cast<int>(std::lround(expected * 255))) <= tolerance;
    };
    return pixel.a > 200 && close(pixel.r, color.r) && close(pixel.g, color.g) &&
           close(pixel.b, color.b);
}

// Relative luminance of an opaque pixel, 0 for black and 1 for white.
inline double luminance(const Pixel& pixel) {
    const auto linear = [](std::uint8_t component) {
        const double value = component / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(pixel.r) + 0.7152 * linear(pixel.g) + 0.0722 * linear(pixel.b);
}

// Sum over the rows of the colour and alpha differences between columns `a` and `b`.
inline long column_difference(const Canvas& canvas, int a, int b) {
    long total = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        const Pixel left = canvas.pixel(a, y);
        const Pixel right = canvas.pixel(b, y);
        total += std::abs(left.r - right.r) + std::abs(left.g - right.g) +
                 std::abs(left.b - right.b) + std::abs(left.a - right.a);
    }
    return total;
}

}  // namespace zv::assetgen::testing
