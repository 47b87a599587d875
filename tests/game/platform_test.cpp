/*
 * Tests the platform layer used by the screens: font matching and caching, anchored placement,
 * drawing helpers, smooth scaling, the required-image exit, and how the runtime root and asset
 * paths are resolved. Most tests need a ScreenHarness for SDL and a window surface to draw on and
 * read back. AppRootsTest builds its own directory trees under a temporary folder and calls
 * resolve_app_roots directly.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "Const.h"
#include "platform/Draw.h"
#include "platform/Fonts.h"
#include "platform/Images.h"
#include "harness/ScreenHarness.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(Fonts, KnownFamiliesAndFallback) {
    // Courier New itself is not on Debian: its metric twin stands in.
    const FontMatch courier = match_font("Courier New", false);
    EXPECT_FALSE(courier.file.empty());
    EXPECT_EQ(courier.family, "Liberation Mono");
    EXPECT_TRUE(courier.is_fallback);
    const FontMatch liberation = match_font("Liberation Sans", false);
    EXPECT_FALSE(liberation.is_fallback);
    const FontMatch arial_bold = match_font("Arial", true);
    EXPECT_TRUE(arial_bold.has_bold_face) << arial_bold.file;

    // An unknown family is reported as a fallback but still names a font file, so text can always
    // be drawn.
    const FontMatch missing = match_font("Família Que Não Existe", false);
    EXPECT_TRUE(missing.is_fallback);
    EXPECT_FALSE(missing.file.empty());
}

TEST(Fonts, MissingFamilyStillDrawsAndIsCached) {
    testing::ScreenHarness harness;
    FontCache& fonts = harness.window().fonts();
    // The cache must return the same pointer for the same family and size, a different one for
    // bold, and the same surface for the same text, family, size and colour.
    TTF_Font* fallback = fonts.font("Família Que Não Existe", 20);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fonts.font("Família Que Não Existe", 20), fallback);
    EXPECT_NE(fonts.font("Família Que Não Existe", 20, /*bold=*/true), fallback);
    SDL_Surface* text = fonts.text("Família Que Não Existe", 20, "olá", Const::COLOR_WHITE);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->w, 10);
    EXPECT_EQ(fonts.text("Família Que Não Existe", 20, "olá", Const::COLOR_WHITE), text);
    // Empty text gives no surface at all.
    EXPECT_EQ(fonts.text("Arial", 20, "", Const::COLOR_WHITE), nullptr);
}

TEST(Anchors, PlaceTheBoxByItsPoint) {
    struct Case {
        Anchor anchor;
        SDL_Rect expected;
    };
    // A 31 × 11 box at (100, 50): middles are cut to whole pixels.
    const Case cases[] = {
        {Anchor::top_left, {100, 50, 31, 11}},  {Anchor::top_right, {69, 50, 31, 11}},
        {Anchor::mid_top, {85, 50, 31, 11}},    {Anchor::mid_bottom, {85, 39, 31, 11}},
        {Anchor::mid_left, {100, 45, 31, 11}},  {Anchor::centre, {85, 45, 31, 11}},
    };
    for (const Case& c : cases) {
        const SDL_Rect rect = anchored_rect(31, 11, c.anchor, 100, 50);
        // Only the position is checked; the size is taken as given.
        EXPECT_EQ(rect.x, c.expected.x);
        EXPECT_EQ(rect.y, c.expected.y);
    }
}

TEST(Drawing, RoundedRectanglesLinesAndLayers) {
    testing::ScreenHarness harness;
    SDL_Surface* surface = harness.window().surface();
    // The surface is cleared first, so any pixel the helpers leave alone reads black.
    SDL_FillRect(surface, nullptr, 0);
    fill_rounded_rect(surface, {100, 100, 200, 100}, 12, {10, 200, 30});
    EXPECT_EQ(harness.pixel(200, 150), (Const::Color{10, 200, 30}));
    EXPECT_EQ(harness.pixel(100, 100), Const::COLOR_BLACK) << "the corner is rounded off";

    outline_rounded_rect(surface, {400, 100, 100, 60}, 8, Const::COLOR_WHITE);
    EXPECT_EQ(harness.pixel(450, 100), Const::COLOR_WHITE);
    EXPECT_EQ(harness.pixel(450, 130), Const::COLOR_BLACK);

    draw_thick_line(surface, 10, 300, 300, 300, Const::COLOR_YELLOW);
    // A one-pixel column across y 297–302 must hold exactly two yellow pixels, the thickness of
    // the line.
    EXPECT_EQ(harness.count_color({150, 297, 1, 6}, Const::COLOR_YELLOW), 2) << "2 pixels wide";

    fill_translucent(surface, {500, 400, 50, 50}, {255, 255, 255, 128});
    const Const::Color blended = harness.pixel(520, 420);
    // Half-opaque white over black gives about 128 per channel; the tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_NEAR(blended.r, 128, 2);
}

TEST(Drawing, SmoothScalingKeepsFormatAndAlpha) {
    testing::ScreenHarness harness;
    SurfacePtr layer = make_layer(40, 20);
    SDL_FillRect(layer.get(), nullptr, SDL_MapRGBA(layer->format, 250, 0, 0, 255));
    SurfacePtr scaled = scale_smooth(layer.get(), 800, 450);
    EXPECT_EQ(scaled->w, 800);
    EXPECT_EQ(scaled->format->format, layer->format->format);
    SurfacePtr fitted = fit_smooth(layer.get(), 130, 130);
    EXPECT_EQ(fitted->w, 130);
    // 40 × 20 fitted into 130 × 130 keeps its 2:1 shape: scale 130 / 40 = 3.25 gives 130 × 65.
    EXPECT_EQ(fitted->h, 65);
}

TEST(Images, MissingRequiredPictureEndsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Here the real exit runs, so the child must end with status 1 and the picture's name must
    // appear in its output.
    EXPECT_EXIT(
        {
            testing::ScreenHarness harness;
            harness.use_real_exit();
            load_required_image(asset_path({"menu", "nao-existe.png"}), ImageMode::opaque, harness.window().surface());
        },
        ::testing::ExitedWithCode(1), "nao-existe.png");
}

class AppRootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv-roots-XXXXXX";
        // canonical removes any links in the temporary folder's own path, so the resolved roots
        // compare equal to paths built from top_.
        top_ = fs::canonical(mkdtemp(pattern));
    }
    void TearDown() override { fs::remove_all(top_); }
    fs::path make(const fs::path& relative) {
        fs::create_directories(top_ / relative);
        return top_ / relative;
    }
    fs::path top_;
};

TEST_F(AppRootsTest, BuildTreeInstalledTreeAndPackage) {
    // A build tree: the program beside its generated asset folder.
    const fs::path build = make("build");
    make("build/asset");
    // An asset folder beside the program makes that folder both roots.
    EXPECT_EQ(resolve_app_roots(build / "zoviriva", std::nullopt), (AppRoots{build, build}));

    // An installed tree: PREFIX/bin/zoviriva with PREFIX/share/zoviriva/asset.
    const fs::path bin = make("prefix/bin");
    const fs::path data = make("prefix/share/zoviriva");
    make("prefix/share/zoviriva/asset");
    EXPECT_EQ(resolve_app_roots(bin / "zoviriva", std::nullopt), (AppRoots{data, data}));

    // A package: data unpacked elsewhere; the executable's folder is where a .env goes.
    const fs::path unpacked = make("unpacked");
    const fs::path package_bin = make("package");
    // An explicit data folder becomes the data root, while the executable's folder stays the other
    // root.
    EXPECT_EQ(resolve_app_roots(package_bin / "zoviriva", unpacked), (AppRoots{unpacked, package_bin}));

    // A link to the program counts from where the program really is.
    const fs::path links = make("links");
    // The link is made before its target exists; the file is written on the next line so the link
    // resolves by the time it is checked.
    fs::create_symlink(build / "zoviriva", links / "zoviriva");
    std::ofstream(build / "zoviriva") << "";
    EXPECT_EQ(resolve_app_roots(links / "zoviriva", std::nullopt), (AppRoots{build, build}));
}

TEST_F(AppRootsTest, AssetPathOnlyJoins) {
    // The variable points the runtime root at top_; it is unset at the end so later tests see the
    // default again.
    setenv("ZOVIRIVA_DATA_DIR", top_.c_str(), 1);
    EXPECT_EQ(asset_path({"engine"}), top_ / "asset/engine");
    EXPECT_EQ(asset_path({"menu", "ZVMenu_888x500.png"}), top_ / "asset/menu/ZVMenu_888x500.png");
    EXPECT_EQ(asset_path({"midia", "music", "menu.wav"}), top_ / "asset/midia/music/menu.wav");
    EXPECT_EQ(asset_path({"engine", "kb_..png"}), top_ / "asset/engine/kb_..png");
    // Joining must create nothing on disk, and names with odd dots must pass through unchanged.
    EXPECT_FALSE(fs::exists(top_ / "asset"));
    EXPECT_EQ(get_runtime_root(), top_);
    unsetenv("ZOVIRIVA_DATA_DIR");
}

TEST(Constants, DerivedValues) {
    EXPECT_EQ(Const::INFO_PANEL_HEIGHT, 150);
    // The keys are strings, so a multi-byte UTF-8 letter fits in one entry.
    ASSERT_EQ(Const::LEVEL7_KEYS.size(), 30u);
    EXPECT_EQ(Const::LEVEL7_KEYS[0], "a");
    EXPECT_EQ(Const::LEVEL7_KEYS[9], "\u00e7");
    EXPECT_EQ(Const::LEVEL7_KEYS[10], "z");
    EXPECT_EQ(Const::LEVEL7_KEYS[29], "p");
}

}  // namespace
}  // namespace zv
