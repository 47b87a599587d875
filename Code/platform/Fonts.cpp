/*
 * Finds font files with fontconfig, opens them with SDL_ttf and caches both the opened fonts and
 * the rendered text surfaces, so asking again costs a map lookup. text() goes through font(),
 * which goes through match_font(). A font is opened once per (family, size, bold, underline) and
 * kept until the cache is destroyed, while rendered texts are dropped all together when their
 * count reaches the cap. The destructor frees the surfaces first and closes fonts only while
 * SDL_ttf is still initialised.
 */
#include "platform/Fonts.h"

#include <stdexcept>

#include <fontconfig/fontconfig.h>

namespace zv {

namespace {

// Packs the colour into one integer so it can sit in TextKey, red in the top byte: (255, 0, 0,
// 255) gives 0xFF0000FF.
std::uint32_t _packed(Const::Color color) {
    return (std::uint32_t{color.r} << 24) | (std::uint32_t{color.g} << 16) | (std::uint32_t{color.b} << 8) |
           color.a;
}

std::string _pattern_string(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    // An absent or null value gives the empty text, so a missing FC_FILE leaves FontMatch::file
    // empty, which font() treats as no font.
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

}  // namespace

FontMatch match_font(const std::string& family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // Config substitution and then the defaults must be applied before FcFontMatch, or aliases and
    // unset properties would not take part in the match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FontMatch found;
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        found.file = _pattern_string(match, FC_FILE);
        found.family = _pattern_string(match, FC_FAMILY);
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        // A weight of demibold or more counts as a real bold face; below that, font() asks SDL_ttf
        // to embolden.
        found.has_bold_face = weight >= FC_WEIGHT_DEMIBOLD;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    // Another family than asked is the fallback (Liberation Mono for Courier New on Debian), not
    // an error: the text is drawn with what the system has.
    found.is_fallback = FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family.c_str()),
                                           reinterpret_cast<const FcChar8*>(found.family.c_str())) != 0;
    return found;
}

FontCache::~FontCache() {
    // Surfaces are freed before the early return, but fonts are closed only while SDL_ttf is
    // initialised, which is no longer the case once stop_media has run TTF_Quit.
    texts_.clear();
    if (TTF_WasInit() == 0) return;
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

TTF_Font* FontCache::font(const std::string& family, int pixel_size, bool bold, bool underline) {
    const FontKey key{family, pixel_size, bold, underline};
    if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;

    const FontMatch match = match_font(family, bold);
    // An empty file skips opening, so both "no font found" and "font failed to open" reach the
    // same throw.
    TTF_Font* opened = match.file.empty() ? nullptr : TTF_OpenFont(match.file.c_str(), pixel_size);
    if (opened == nullptr) {
        throw std::runtime_error("Nenhuma fonte pôde ser aberta para \"" + family + "\": " + TTF_GetError());
    }
    int style = TTF_STYLE_NORMAL;
    // A family without a bold face is emboldened by SDL_ttf.
    if (bold && !match.has_bold_face) style |= TTF_STYLE_BOLD;
    if (underline) style |= TTF_STYLE_UNDERLINE;
    TTF_SetFontStyle(opened, style);
    // Stored only after the style is set, so every cached font already carries its bold and
    // underline style.
    fonts_.emplace(key, opened);
    return opened;
}

SDL_Surface* FontCache::text(const std::string& family, int pixel_size, const std::string& text,
                             Const::Color color, bool bold, bool underline) {
    // An empty text returns before any font is looked up or opened.
    if (text.empty()) return nullptr;
    TextKey key{family, pixel_size, bold, underline, _packed(color), text};
    if (auto found = texts_.find(key); found != texts_.end()) return found->second.get();
    // The cache is emptied whole instead of evicting one entry: with 512 texts held, the 513th
    // distinct text starts a fresh cache holding only itself.
    if (texts_.size() >= MAX_CACHED_TEXTS) texts_.clear();

    TTF_Font* chosen = font(family, pixel_size, bold, underline);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(chosen, text.c_str(), SDL_Color{color.r, color.g, color.b, color.a});
    if (rendered == nullptr) throw std::runtime_error(std::string("Falha ao desenhar texto: ") + TTF_GetError());
    return texts_.emplace(std::move(key), SurfacePtr(rendered)).first->second.get();
}

}  // namespace zv
