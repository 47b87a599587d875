/*
 * Wraps a cairo ARGB32 image surface and its drawing context as a Canvas, and supplies the colour
 * maths and drawing helpers the painters use. PNG bytes go in and out through cairo's stream
 * callbacks. PngReader and read_png_chunk feed a byte vector to the decoder, and write_png_chunk
 * appends encoder output to a vector. Pixel reads and writes flush the surface before touching its
 * memory, and writes mark it dirty afterwards, so direct access and cairo drawing see each other's
 * changes. Pixels are stored premultiplied; pixel and set_pixel convert to and from straight alpha
 * with rounding.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace zv::assetgen {

namespace {

// Reads PNG bytes for cairo_image_surface_create_from_png_stream.
struct PngReader {
    // Not owned. The vector must outlive the decoding call, and `offset` counts the bytes already
    // handed to cairo.
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset;
};

cairo_status_t read_png_chunk(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // A read past the end is refused as a whole. Cairo then yields an error surface, and the
    // Canvas constructor throws on it.
    if (reader->offset + length > reader->bytes->size()) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t write_png_chunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

double clamp_unit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

Color Color::mix(const Color& other, double amount) const {
    return {r + (other.r - r) * amount, g + (other.g - g) * amount, b + (other.b - b) * amount,
            a + (other.a - a) * amount};
}

// Positive amounts move toward white and negative ones toward black, with alpha kept. shade(-0.35)
// on r 0.8 gives 0.52. Results are clamped to [0, 1].
Color Color::shade(double amount) const {
    const Color target = amount >= 0 ? Color{1, 1, 1, a} : Color{0, 0, 0, a};
    const Color shaded = mix(target, std::abs(amount));
    return {clamp_unit(shaded.r), clamp_unit(shaded.g), clamp_unit(shaded.b), a};
}

// A failed creation gives an error surface, which the adopting constructor turns into an
// exception.
Canvas::Canvas(int width, int height)
    : Canvas(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

Canvas::Canvas(cairo_surface_t* adopted_surface) : surface_(adopted_surface) {
    if (cairo_surface_status(adopted_surface) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cannot make a picture: ") +
                                 cairo_status_to_string(cairo_surface_status(adopted_surface)));
    }
    if (cairo_image_surface_get_format(adopted_surface) != CAIRO_FORMAT_ARGB32) {
        // Opaque PNGs decode as RGB24; every canvas is ARGB32 so pixel access stays one rule.
        cairo_surface_t* argb = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(adopted_surface),
            cairo_image_surface_get_height(adopted_surface));
        cairo_t* copy = cairo_create(argb);
        // The default OVER operator onto the new, transparent surface leaves an opaque source's
        // pixels unchanged.
        cairo_set_source_surface(copy, adopted_surface, 0, 0);
        cairo_paint(copy);
        cairo_destroy(copy);
        surface_.reset(argb);
    }
    width_ = cairo_image_surface_get_width(surface_.get());
    height_ = cairo_image_surface_get_height(surface_.get());
    // The context is made last, so drawing targets the final ARGB32 surface rather than the
    // adopted RGB24 one.
    context_.reset(cairo_create(surface_.get()));
}

Canvas Canvas::from_png(const std::vector<std::uint8_t>& png_bytes) {
    PngReader reader{&png_bytes, 0};
    // The reader is a local, which is enough because cairo reads the whole stream during this
    // call.
    return Canvas(cairo_image_surface_create_from_png_stream(read_png_chunk, &reader));
}

std::uint32_t* Canvas::_pixel_address(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        throw std::out_of_range("pixel outside the picture");
    }
    // Rows are `stride` bytes apart, which can exceed width × 4. Each pixel is one native 32-bit
    // word with alpha in the top byte.
    unsigned char* row =
        cairo_image_surface_get_data(surface_.get()) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
    return reinterpret_cast<std::uint32_t*>(row) + x;
}

Pixel Canvas::pixel(int x, int y) const {
    cairo_surface_flush(surface_.get());
    const std::uint32_t value = *_pixel_address(x, y);
    const auto alpha = static_cast<std::uint8_t>(value >> 24);
    // A fully transparent pixel returns all zeros, which also avoids dividing by alpha.
    if (alpha == 0) {
        return {};
    }
    // Cairo stores premultiplied components; undo that with rounding, as its PNG writer does.
    const auto unpremultiply = [alpha](std::uint32_t component) {
        // With alpha 128 and a stored 64: (64 × 255 + 64) / 128 = 128.
        return static_cast<std::uint8_t>((component * 255 + alpha / 2) / alpha);
    };
    return {unpremultiply((value >> 16) & 0xFF), unpremultiply((value >> 8) & 0xFF),
            unpremultiply(value & 0xFF), alpha};
}

void Canvas::set_pixel(int x, int y, Pixel value) {
    cairo_surface_flush(surface_.get());
    const auto premultiply = [&value](std::uint8_t component) {
        // With r 255 and alpha 128: (32640 + 127) / 255 = 128, which pixel() reads back as 255.
        return static_cast<std::uint32_t>((component * value.a + 127) / 255);
    };
    *_pixel_address(x, y) = (static_cast<std::uint32_t>(value.a) << 24) |
                            (premultiply(value.r) << 16) | (premultiply(value.g) << 8) |
                            premultiply(value.b);
    // Tells cairo that the memory changed behind its back, so later drawing does not rely on stale
    // data.
    cairo_surface_mark_dirty(surface_.get());
}

std::vector<std::uint8_t> Canvas::png_bytes() const {
    std::vector<std::uint8_t> out;
    cairo_surface_flush(surface_.get());
    const cairo_status_t status =
        cairo_surface_write_to_png_stream(surface_.get(), write_png_chunk, &out);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cannot encode PNG: ") +
                                 cairo_status_to_string(status));
    }
    return out;
}

std::vector<std::uint8_t> Canvas::opaque_png_bytes() const {
    // RGB24 drops alpha. The SOURCE copy keeps the premultiplied colours, so translucent pixels
    // come out as if laid over black.
    cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    cairo_t* copy = cairo_create(opaque);
    cairo_set_source_surface(copy, surface_.get(), 0, 0);
    cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
    cairo_paint(copy);
    cairo_destroy(copy);
    std::vector<std::uint8_t> out;
    cairo_surface_flush(opaque);
    const cairo_status_t status = cairo_surface_write_to_png_stream(opaque, write_png_chunk, &out);
    // The temporary surface is destroyed before the status check, so the throw leaves nothing
    // behind.
    cairo_surface_destroy(opaque);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cannot encode PNG: ") +
                                 cairo_status_to_string(status));
    }
    return out;
}

namespace draw {

void set_color(cairo_t* cr, const Color& color) {
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
}

void rounded_rect_path(cairo_t* cr, double x, double y, double width, double height,
                       double radius) {
    // The radius is capped at half the shorter side: a 10 × 4 box with radius 5 gets radius 2.
    radius = std::min({radius, width / 2, height / 2});
    constexpr double QUARTER = std::numbers::pi / 2;
    // Without a new sub-path, the first arc would be joined by a line from the current point.
    cairo_new_sub_path(cr);
    // The corners are traced clockwise in cairo's y-down space: top-right, bottom-right,
    // bottom-left, top-left.
    cairo_arc(cr, x + width - radius, y + radius, radius, -QUARTER, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, QUARTER);
    cairo_arc(cr, x + radius, y + height - radius, radius, QUARTER, 2 * QUARTER);
    cairo_arc(cr, x + radius, y + radius, radius, 2 * QUARTER, 3 * QUARTER);
    cairo_close_path(cr);
}

void fill_rounded_rect(cairo_t* cr, double x, double y, double width, double height, double radius,
                       const Color& color) {
    rounded_rect_path(cr, x, y, width, height, radius);
    set_color(cr, color);
    cairo_fill(cr);
}

void fill_vertical_gradient(cairo_t* cr, double x, double y, double width, double height,
                            const Color& top, const Color& bottom) {
    // The gradient runs in user space from y to y + height, so it lines up with the filled
    // rectangle.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y, 0, y + height);
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_rectangle(cr, x, y, width, height);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void fill_circle(cairo_t* cr, double cx, double cy, double radius, const Color& color) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    set_color(cr, color);
    cairo_fill(cr);
}

void fill_glow(cairo_t* cr, double cx, double cy, double radius, const Color& color) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(glow, 0, color.r, color.g, color.b, color.a);
    // The same colour at zero alpha on the rim makes the glow fade out at `radius`.
    cairo_pattern_add_color_stop_rgba(glow, 1, color.r, color.g, color.b, 0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

void centered_text(cairo_t* cr, const std::string& text, double cx, double cy, double size,
                   bool bold, const Color& color) {
    // Liberation Sans ships with the build's font package, so every machine draws the same glyphs.
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The bearings offset the origin so that the ink box's centre, not the baseline, lands on (cx,
    // cy).
    cairo_move_to(cr, cx - extents.width / 2 - extents.x_bearing,
                  cy - extents.height / 2 - extents.y_bearing);
    set_color(cr, color);
    cairo_show_text(cr, text.c_str());
    // show_text leaves a current point after the text; clearing the path keeps it from joining the
    // next shape.
    cairo_new_path(cr);
}

}  // namespace draw

}  // namespace zv::assetgen
