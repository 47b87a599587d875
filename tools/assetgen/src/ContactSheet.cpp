/*
 * Builds one review sheet from every PNG under a directory. The paths are collected recursively
 * and sorted, and each file is decoded back into a Canvas. Each picture is drawn into a 220 × 150
 * cell of an eight-column grid, scaled to fit over a checkerboard with its relative path as the
 * label. The sheet is encoded as PNG and written in one go, and a failed write throws.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <cairo.h>

#include "AssetWriter.h"
#include "Canvas.h"

namespace zv::assetgen {

namespace {

constexpr int CELL_WIDTH = 220;
constexpr int CELL_HEIGHT = 150;
constexpr int LABEL_HEIGHT = 18;
constexpr int COLUMNS = 8;

// Sorting gives the sheet the same order on every run, whatever order the directory walk yields.
std::vector<std::filesystem::path> _pictures(const std::filesystem::path& asset_dir) {
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(asset_dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") pictures.push_back(entry.path());
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

std::vector<std::uint8_t> _read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void _draw_checkerboard(cairo_t* cr, double x, double y, double width, double height) {
    constexpr double SQUARE = 8;
    // Squares of 8 px alternate two greys by the parity of row plus column; the min cuts the last
    // row and column to the area's edge.
    for (double row = 0; row * SQUARE < height; ++row) {
        for (double column = 0; column * SQUARE < width; ++column) {
            const double shade = (static_cast<int>(row + column) % 2 == 0) ? 0.78 : 0.62;
            cairo_set_source_rgb(cr, shade, shade, shade);
            cairo_rectangle(cr, x + column * SQUARE, y + row * SQUARE, std::min(SQUARE, width - column * SQUARE),
                            std::min(SQUARE, height - row * SQUARE));
            cairo_fill(cr);
        }
    }
}

void _draw_cell(cairo_t* cr, const Canvas& picture, const std::string& label, double x, double y) {
    const double area_width = CELL_WIDTH - 8;
    const double area_height = CELL_HEIGHT - LABEL_HEIGHT - 8;
    // Fits the picture into the 212 × 124 area while keeping its aspect. A 240 × 135 car frame
    // gets min(0.883, 0.919) = 0.883, becomes 212 × 119.25 and is centred with about 2.4 px above
    // and below. Smaller pictures are scaled up.
    const double scale = std::min(area_width / picture.width(), area_height / picture.height());
    const double width = picture.width() * scale;
    const double height = picture.height() * scale;
    const double left = x + 4 + (area_width - width) / 2;
    const double top = y + 4 + (area_height - height) / 2;
    _draw_checkerboard(cr, left, top, width, height);
    // Save and restore keep the translate, scale and picture source from reaching the label.
    cairo_save(cr);
    cairo_translate(cr, left, top);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);

    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    // The label's baseline sits 6 px above the cell's bottom, in the strip below the picture area.
    cairo_move_to(cr, x + 4, y + CELL_HEIGHT - 6);
    cairo_show_text(cr, label.c_str());
}

}  // namespace

int write_contact_sheet(const std::filesystem::path& asset_dir, const std::filesystem::path& sheet_path) {
    const std::vector<std::filesystem::path> pictures = _pictures(asset_dir);
    // Rounds up: 17 pictures need (17 + 7) / 8 = 3 rows. With no pictures, the max keeps one empty
    // row so the sheet never has zero height.
    const int rows = (static_cast<int>(pictures.size()) + COLUMNS - 1) / COLUMNS;
    Canvas sheet(COLUMNS * CELL_WIDTH, std::max(1, rows) * CELL_HEIGHT);
    cairo_t* cr = sheet.cr();
    cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
    cairo_paint(cr);
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const Canvas picture = Canvas::from_png(_read_bytes(pictures[index]));
        const double x = static_cast<double>(index % COLUMNS) * CELL_WIDTH;
        const double y = static_cast<double>(index / COLUMNS) * CELL_HEIGHT;
        _draw_cell(cr, picture, std::filesystem::relative(pictures[index], asset_dir).string(), x, y);
    }
    const std::vector<std::uint8_t> bytes = sheet.png_bytes();
    std::ofstream out(sheet_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the contact sheet " + sheet_path.string());
    return static_cast<int>(pictures.size());
}

}  // namespace zv::assetgen
