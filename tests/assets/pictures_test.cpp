/*
 * Checks the painted pictures as canvases before any of them is written: their sizes, the PNG
 * round trip, seamless and see-through scenery layers, car frames on a black key colour, the
 * finger-guide keyboard and hands, and the menu picture, logo and icon. Each test calls a painter
 * directly and inspects pixels. Two helpers count pixels: enclosed_black_pixels for holes in the
 * car frames and vivid_pixels_near for the finger colours. Colour checks use near_color with a
 * tolerance, and luminance and column_difference from the test support.
 */
#include "BrandPainter.h"
#include "CarPainter.h"
#include "FingerGuide.h"
#include "KeyboardLayout.h"
#include "SceneryPainter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <string>
#include <vector>

namespace zv::assetgen {
namespace {

using testing::column_difference;
using testing::luminance;
using testing::near_color;

// The sizes at which the game draws the pictures; the files are made at exactly these sizes.
TEST(Pictures, AreMadeAtTheSizesTheGameDrawsThem) {
    // Each case holds an already painted canvas, so every painter runs while the array is built,
    // before the first check.
    struct Case {
        const char* what;
        Canvas canvas;
        int width;
        int height;
    };
    // One sample stands for each kind of picture: stage 4 layer 2 for the scenery and driving
    // frame 3 for the car.
    Case cases[] = {
        {"menu picture", paint_menu_picture(), 888, 500},
        {"logo", paint_logo(), 762, 152},
        {"icon", paint_window_icon(), 64, 64},
        {"scenery layer", paint_scenery_layer(4, 2), 800, 450},
        {"car frame", paint_car_frame(CarMotion::DRIVING, 3), 240, 135},
        {"hand", paint_hand(Hand::LEFT, Finger::RING), 150, 130},
    };
    for (const Case& expected : cases) {
        EXPECT_EQ(expected.canvas.width(), expected.width) << expected.what;
        EXPECT_EQ(expected.canvas.height(), expected.height) << expected.what;
    }
    // The keyboard is scaled to the width of its box and may come out shorter, so the width is
    // checked exactly and the height only from above.
    const Canvas keyboard = paint_keyboard("a");
    EXPECT_EQ(keyboard.width(), 130) << "fills the width of its 130 × 130 box";
    EXPECT_LE(keyboard.height(), 130);
}

TEST(Pictures, SurviveTheRoundTripThroughPng) {
    const Canvas drawn = paint_hand(Hand::RIGHT, Finger::INDEX);
    const Canvas read = Canvas::from_png(drawn.png_bytes());
    ASSERT_EQ(read.width(), drawn.width());
    ASSERT_EQ(read.height(), drawn.height());
    // (0,0) and (149,129) are the first and last pixels of the 150 × 130 hand; the round trip must
    // give every sampled pixel back exactly, alpha included.
    for (const auto& [x, y] : {std::pair{0, 0}, {75, 100}, {40, 60}, {149, 129}}) {
        EXPECT_EQ(read.pixel(x, y), drawn.pixel(x, y)) << x << "," << y;
    }
    // Three bytes are no PNG, so decoding throws rather than giving an empty canvas.
    EXPECT_THROW(Canvas::from_png({1, 2, 3}), std::runtime_error);
}

// The game draws each layer twice side by side; the join must look like any other pair of
// neighbouring columns, never like an edge.
TEST(Scenery, EveryLayerJoinsItsOwnEdgeWithoutASeam) {
    for (int stage = 1; stage <= STAGE_COUNT; ++stage) {
        for (int layer = 1; layer <= LAYERS_PER_STAGE; ++layer) {
            const Canvas canvas = paint_scenery_layer(stage, layer);
            // The largest difference between any two neighbouring columns; on an 800-wide layer
            // that is the worst of 799 pairs, from (0,1) to (798,799).
            long worst_inside = 0;
            for (int x = 0; x + 1 < canvas.width(); ++x) {
                worst_inside = std::max(worst_inside, column_difference(canvas, x, x + 1));
            }
            // The wrapped pair, last column against column 0, may be no worse than the worst pair
            // inside the layer.
            EXPECT_LE(column_difference(canvas, canvas.width() - 1, 0), worst_inside)
                << "stage " << stage << " layer " << layer;
        }
    }
}

// The sky is opaque; every layer in front of it is clear at the top so the ones behind show
// through, and the road layer is solid where the car drives.
TEST(Scenery, LayersLetTheOnesBehindShowThrough) {
    for (int stage = 1; stage <= STAGE_COUNT; ++stage) {
        const Canvas sky = paint_scenery_layer(stage, 1);
        // The sky is sampled on a grid of every seventh pixel in both directions.
        for (int y = 0; y < sky.height(); y += 7) {
            for (int x = 0; x < sky.width(); x += 7) {
                ASSERT_EQ(sky.pixel(x, y).a, 255)
                    << "stage " << stage << " sky at " << x << "," << y;
            }
        }
        for (int layer = 2; layer <= LAYERS_PER_STAGE; ++layer) {
            const Canvas canvas = paint_scenery_layer(stage, layer);
            // Only the top row is checked for the layers in front of the sky, but every column of
            // it.
            for (int x = 0; x < canvas.width(); ++x) {
                ASSERT_EQ(canvas.pixel(x, 0).a, 0)
                    << "stage " << stage << " layer " << layer << " column " << x;
            }
        }
        // The last layer is the road: from ROAD_TOP down, every fifth column must be opaque.
        const Canvas road = paint_scenery_layer(stage, LAYERS_PER_STAGE);
        for (int y = ROAD_TOP; y < road.height(); ++y) {
            for (int x = 0; x < road.width(); x += 5) {
                ASSERT_EQ(road.pixel(x, y).a, 255)
                    << "stage " << stage << " road at " << x << "," << y;
            }
        }
    }
}

// 8 lies past the end only while STAGE_COUNT and LAYERS_PER_STAGE stay below 8; 0 is below the
// first stage and layer, both of which start at 1.
TEST(Scenery, RefusesStagesAndLayersThatDoNotExist) {
    EXPECT_THROW(paint_scenery_layer(0, 1), std::out_of_range);
    EXPECT_THROW(paint_scenery_layer(8, 1), std::out_of_range);
    EXPECT_THROW(paint_scenery_layer(1, 0), std::out_of_range);
    EXPECT_THROW(paint_scenery_layer(1, 8), std::out_of_range);
}

// Counts the pure black pixels that cannot be reached from the frame's border through black:
// the game keys black out, so each of them would be a hole through the car.
int enclosed_black_pixels(const Canvas& frame) {
    // Flood-fills breadth-first from every black pixel on the border through black pixels that
    // share a side; any black pixel left unreached is enclosed. Only four neighbours are followed,
    // so black touching the outer black only at a corner still counts as enclosed: a lone black
    // pixel inside the body counts 1.
    const int width = frame.width();
    const int height = frame.height();
    const auto black = [&](int x, int y) {
        const Pixel pixel = frame.pixel(x, y);
        return pixel.r == 0 && pixel.g == 0 && pixel.b == 0;
    };
    // One flag per pixel at index y * width + x.
    std::vector<bool> reached(static_cast<std::size_t>(width * height), false);
    std::queue<std::pair<int, int>> open;
    // A pixel is marked before it is queued, so each enters the queue at most once; out-of-bounds
    // and non-black positions are ignored, which lets the loop below call it on every neighbour
    // without checks.
    const auto visit = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height &&
            !reached[static_cast<std::size_t>(y * width + x)] && black(x, y)) {
            reached[static_cast<std::size_t>(y * width + x)] = true;
            open.emplace(x, y);
        }
    };
    // Seeds all four edges; the corners are visited twice, and the reached flag stops the second
    // visit.
    for (int x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
    while (!open.empty()) {
        const auto [x, y] = open.front();
        open.pop();
        visit(x + 1, y);
        visit(x - 1, y);
        visit(x, y + 1);
        visit(x, y - 1);
    }
    int enclosed = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Counted only when black and never reached from the border.
            enclosed += black(x, y) && !reached[static_cast<std::size_t>(y * width + x)] ? 1 : 0;
        }
    }
    return enclosed;
}

TEST(Car, FramesAreOpaqueCarsOnKeyedBlackWithoutHoles) {
    for (CarMotion motion : {CarMotion::IDLE, CarMotion::PULLING_AWAY, CarMotion::DRIVING}) {
        for (int index = 0; index < car_frame_count(motion); ++index) {
            const Canvas frame = paint_car_frame(motion, index);
            const std::string name = "motion " + std::to_string(static_cast<int>(motion)) +
                                     " frame " + std::to_string(index);
            int car_pixels = 0;
            int lowest_row = 0;
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x) {
                    const Pixel pixel = frame.pixel(x, y);
                    // Every pixel must be fully opaque, because the game keys the background by
                    // its black colour, not by alpha.
                    ASSERT_EQ(pixel.a, 255) << name;
                    if (pixel.r != 0 || pixel.g != 0 || pixel.b != 0) {
                        ++car_pixels;
                        lowest_row = std::max(lowest_row, y);
                    }
                }
            }
            // 239 is the last column of the 240-wide frame: both top corners must be key black.
            EXPECT_EQ(frame.pixel(0, 0), (Pixel{0, 0, 0, 255})) << name;
            EXPECT_EQ(frame.pixel(239, 0), (Pixel{0, 0, 0, 255})) << name;
            // For a 240 × 135 frame the car must cover more than 10800 pixels.
            EXPECT_GT(car_pixels, frame.width() * frame.height() / 3) << name;
            // Row 128 is within seven rows of the bottom of a 135-high frame.
            EXPECT_GE(lowest_row, 128) << name << ": the wheels stand near the frame's bottom";
            EXPECT_EQ(enclosed_black_pixels(frame), 0) << name;
        }
    }
    EXPECT_EQ(car_frame_count(CarMotion::IDLE), 6);
    EXPECT_EQ(car_frame_count(CarMotion::PULLING_AWAY), 5);
    EXPECT_EQ(car_frame_count(CarMotion::DRIVING), 4);
    // Driving has four frames, indices 0 to 3, so index 4 is out of range.
    EXPECT_THROW(paint_car_frame(CarMotion::DRIVING, 4), std::out_of_range);
}

TEST(Car, ConsecutiveFramesDiffer) {
    for (CarMotion motion : {CarMotion::IDLE, CarMotion::PULLING_AWAY, CarMotion::DRIVING}) {
        for (int index = 0; index + 1 < car_frame_count(motion); ++index) {
            // Frames are compared through their PNG bytes, the form in which they are written.
            EXPECT_NE(paint_car_frame(motion, index).png_bytes(),
                      paint_car_frame(motion, index + 1).png_bytes())
                << static_cast<int>(motion) << " " << index;
        }
    }
}

// Pixels of the finger's strong colour within `radius` of a point.
int vivid_pixels_near(const Canvas& canvas, double cx, double cy, int radius, Finger finger) {
    int count = 0;
    // Scans a square of side 2 * radius + 1 around the point, its centre truncated to whole
    // pixels: radius 6 gives 169 pixels at most. Pixels off the canvas are skipped.
    for (int y = static_cast<int>(cy) - radius; y <= static_cast<int>(cy) + radius; ++y) {
        for (int x = static_cast<int>(cx) - radius; x <= static_cast<int>(cx) + radius; ++x) {
            if (x >= 0 && y >= 0 && x < canvas.width() && y < canvas.height() &&
                near_color(canvas.pixel(x, y), finger_palette::vivid(finger), 24)) {
                ++count;
            }
        }
    }
    return count;
}

// The key to type stands out in its finger's strong colour; no other key shows that colour.
TEST(FingerGuide, KeyboardMarksExactlyTheAskedKey) {
    // Painted once with no key asked, for the check that no key is lit at rest.
    const Canvas idle = paint_keyboard(std::nullopt);
    for (const std::string& asked : training_keys()) {
        const KeySpec* marked = find_key(asked);
        ASSERT_NE(marked, nullptr);
        const Canvas keyboard = paint_keyboard(asked);
        const KeyCentre centre = keyboard_key_centre(*marked);
        // At least 40 of the at most 169 pixels around the centre must be in the finger's strong
        // colour.
        EXPECT_GE(vivid_pixels_near(keyboard, centre.x, centre.y, 6, marked->finger.finger), 40)
            << asked;
        EXPECT_EQ(vivid_pixels_near(idle, centre.x, centre.y, 6, marked->finger.finger), 0)
            << asked << " at rest";
        // Only keys on the same row are checked, with the smaller radius 3, a 7 × 7 square at
        // most.
        for (const KeySpec& other : abnt2_letter_rows()) {
            if (other.text == asked || other.row != marked->row) {
                continue;
            }
            if (std::abs(other.left - marked->left) < 1.5) {
                continue;  // the enlarged cap overlaps its direct neighbours a little
            }
            const KeyCentre elsewhere = keyboard_key_centre(other);
            EXPECT_EQ(
                vivid_pixels_near(keyboard, elsewhere.x, elsewhere.y, 3, marked->finger.finger), 0)
                << asked << " also lights " << other.text;
        }
    }
    // A key that is not on the keyboard throws here, while find_key only gives null.
    EXPECT_THROW(paint_keyboard("1"), std::invalid_argument);
}

// The striking finger wears its finger's strong colour; at rest every finger is skin.
TEST(FingerGuide, HandShowsTheStrikingFingerInItsColour) {
    for (Hand hand : {Hand::LEFT, Hand::RIGHT}) {
        const Canvas resting = paint_hand(hand, std::nullopt);
        for (Finger finger : {Finger::PINKY, Finger::RING, Finger::MIDDLE, Finger::INDEX}) {
            const Canvas striking = paint_hand(hand, finger);
            const KeyCentre tip = hand_fingertip(hand, finger);
            const std::string name = std::to_string(static_cast<int>(hand)) + "/" +
                                     std::to_string(static_cast<int>(finger));
            // The fingertip pixel itself must match with the tight tolerance 8, not the 24 used
            // for counting.
            EXPECT_TRUE(near_color(striking.pixel(static_cast<int>(tip.x), static_cast<int>(tip.y)),
                                   finger_palette::vivid(finger), 8))
                << name;
            EXPECT_EQ(vivid_pixels_near(resting, tip.x, tip.y, 4, finger), 0) << name;
            for (Finger other : {Finger::PINKY, Finger::RING, Finger::MIDDLE, Finger::INDEX}) {
                if (other != finger) {
                    const KeyCentre other_tip = hand_fingertip(hand, other);
                    // Only a 5 × 5 square at most around each other fingertip is checked for this
                    // finger's colour.
                    EXPECT_EQ(vivid_pixels_near(striking, other_tip.x, other_tip.y, 2, finger), 0)
                        << name << " colours another finger";
                }
            }
        }
    }
}

// The menu picture lies under the game's texts: the green and white options on the left and the
// white help line near the bottom need dark ground to be read.
TEST(Brand, MenuPictureIsOpaqueAndDarkUnderTheGamesTexts) {
    const Canvas menu = paint_menu_picture();
    // Averages luminance over the box [left, right) × [top, bottom), with MENU_PICTURE_OFFSET
    // added to every x, and expects each pixel in the box to be fully opaque.
    const auto mean_luminance = [&](int left, int top, int right, int bottom) {
        double total = 0;
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const Pixel pixel = menu.pixel(x + MENU_PICTURE_OFFSET, y);
                EXPECT_EQ(pixel.a, 255);
                total += luminance(pixel);
                ++count;
            }
        }
        return total / count;
    };
    // The option list's box is 188 × 182 pixels.
    EXPECT_LT(mean_luminance(40, 84, 228, 266), 0.08) << "option list";
    EXPECT_LT(mean_luminance(20, 473, 780, 492), 0.1) << "help line";
    EXPECT_LT(mean_luminance(560, 18, 780, 46), 0.1) << "highest score";
}

TEST(Brand, IconAndLogoAreShapesOnTransparency) {
    const Canvas pictures[] = {paint_window_icon(), paint_logo()};
    for (const Canvas& picture : pictures) {
        // Both top corners must be fully transparent.
        EXPECT_EQ(picture.pixel(0, 0).a, 0);
        EXPECT_EQ(picture.pixel(picture.width() - 1, 0).a, 0);
        int opaque = 0;
        for (int x = 0; x < picture.width(); ++x) {
            opaque += picture.pixel(x, picture.height() / 2).a == 255 ? 1 : 0;
        }
        // More than three quarters of the middle row must be opaque: over 571 pixels of the
        // 762-wide logo, over 48 of the 64-wide icon.
        EXPECT_GT(opaque, picture.width() * 3 / 4) << "the shape fills its picture";
    }
}

}  // namespace
}  // namespace zv::assetgen
