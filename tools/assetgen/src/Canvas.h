#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zv::assetgen {

// A colour with components from 0 to 1, as Cairo takes them.
struct Color {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;

    // A colour from 0–255 components, the way the game's constants are written.
    static constexpr Color rgb(int red, int green, int blue, double alpha = 1.0) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    // The same colour with another opacity.
    [[nodiscard]] constexpr Color with_alpha(double alpha) const { return {r, g, b, alpha}; }
    // This colour moved towards `other` by `amount` (0 keeps it, 1 gives `other`).
    [[nodiscard]] Color mix(const Color& other, double amount) const;
    // Lighter (positive amount) or darker (negative amount), keeping the opacity.
    [[nodiscard]] Color shade(double amount) const;
};

// One pixel of a canvas with straight (not premultiplied) alpha.
struct Pixel {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    bool operator==(const Pixel&) const = default;
};

// A picture being drawn: a Cairo ARGB image surface with its drawing context. It starts fully
// transparent, hands its context to the painters, and turns into PNG bytes at the end. PNG
// encoding is Cairo's own, so the same drawing always gives the same bytes.
class Canvas {
public:
    // A transparent picture of the given size.
    Canvas(int width, int height);
    // A picture decoded from PNG bytes (the tests read generated files back with it).
    static Canvas from_png(const std::vector<std::uint8_t>& png_bytes);

    Canvas(Canvas&&) noexcept = default;
    Canvas& operator=(Canvas&&) noexcept = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The drawing context; its state is shared by every painter of this picture.
    [[nodiscard]] cairo_t* cr() const { return context_.get(); }
    // The surface, for painting one canvas onto another.
    [[nodiscard]] cairo_surface_t* surface() const { return surface_.get(); }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    // The pixel at (x, y), with straight alpha.
    [[nodiscard]] Pixel pixel(int x, int y) const;
    // Overwrites the pixel at (x, y).
    void set_pixel(int x, int y, Pixel value);
    // The finished picture as PNG bytes with an alpha channel.
    [[nodiscard]] std::vector<std::uint8_t> png_bytes() const;
    // The finished picture as PNG bytes without an alpha channel, for pictures that are opaque by
    // design: the game then blits them without blending. Any transparency is dropped.
    [[nodiscard]] std::vector<std::uint8_t> opaque_png_bytes() const;

private:
    struct SurfaceDeleter {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    struct ContextDeleter {
        void operator()(cairo_t* context) const { cairo_destroy(context); }
    };

    explicit Canvas(cairo_surface_t* adopted_surface);
    // Pointer to the first byte of pixel (x, y); the surface must be flushed first.
    [[nodiscard]] std::uint32_t* _pixel_address(int x, int y) const;

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
    std::unique_ptr<cairo_t, ContextDeleter> context_;
    int width_ = 0;
    int height_ = 0;
};

// Small drawing helpers shared by the painters; each leaves the current path empty unless it says
// otherwise.
namespace draw {

// Sets `color` as the source.
void set_color(cairo_t* cr, const Color& color);
// Adds a rounded rectangle to the current path.
void rounded_rect_path(cairo_t* cr, double x, double y, double width, double height, double radius);
// Fills a rounded rectangle.
void fill_rounded_rect(cairo_t* cr, double x, double y, double width, double height, double radius,
                       const Color& color);
// Fills a rectangle with a vertical gradient from `top` to `bottom`.
void fill_vertical_gradient(cairo_t* cr, double x, double y, double width, double height,
                            const Color& top, const Color& bottom);
// Fills a circle.
void fill_circle(cairo_t* cr, double cx, double cy, double radius, const Color& color);
// A soft round glow: `color` in the middle fading to transparent at `radius`.
void fill_glow(cairo_t* cr, double cx, double cy, double radius, const Color& color);
// Writes `text` centred on (cx, cy) in a bold or regular sans-serif face of `size` pixels.
void centered_text(cairo_t* cr, const std::string& text, double cx, double cy, double size,
                   bool bold, const Color& color);

}  // namespace draw

}  // namespace zv::assetgen
