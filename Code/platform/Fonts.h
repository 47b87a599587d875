#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include <SDL_ttf.h>

#include "Const.h"
#include "platform/Surface.h"

namespace zv {

// What fontconfig found for a family: the file, and the family it really is. A different family
// is the fallback for a missing one; on Debian, fonts-liberation stands in for Arial and
// Courier New with the same metrics.
struct FontMatch {
    std::string file;
    std::string family;
    bool is_fallback = false;
    bool has_bold_face = false;  // the file itself is bold, so no emboldening is needed
};

// Looks a family up with fontconfig, bold and regular as separate matches. An empty file when
// fontconfig has no font at all.
FontMatch match_font(const std::string& family, bool bold);

// Opened fonts and rendered texts, kept for the run. Fonts are keyed by (family, size, bold,
// underline); rendered texts by the font and the colour, so a screen may ask for the same text
// every frame and pay for it once.
class FontCache {
public:
    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();

    // The font at `pixel_size`; never null (throws std::runtime_error when no font opens).
    TTF_Font* font(const std::string& family, int pixel_size, bool bold = false, bool underline = false);

    // `text` rendered antialiased in `color` as a surface with alpha; null for an empty text.
    // The surface belongs to the cache and stays valid until the cache is dropped.
    SDL_Surface* text(const std::string& family, int pixel_size, const std::string& text,
                      Const::Color color, bool bold = false, bool underline = false);

private:
    using FontKey = std::tuple<std::string, int, bool, bool>;
    using TextKey = std::tuple<std::string, int, bool, bool, std::uint32_t, std::string>;
    // Beyond this many texts the cache starts again, so a screen that shows ever-new texts
    // (a clock, a score) cannot grow it without bound.
    static constexpr std::size_t MAX_CACHED_TEXTS = 512;

    std::map<FontKey, TTF_Font*> fonts_;
    std::map<TextKey, SurfacePtr> texts_;
};

}  // namespace zv
