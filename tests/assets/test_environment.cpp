#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

// Cairo and fontconfig keep caches of the fonts they have opened for the whole process. Emptying
// them when the tests end lets the leak checker of sanitized builds see only real leaks.
class FontCacheRelease : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

[[maybe_unused]] const auto* const FONT_CACHE_RELEASE =
    ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

}  // namespace
