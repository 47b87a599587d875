#pragma once

#include "Canvas.h"

namespace zv::assetgen {

// Sizes that the game expects of its brand pictures (the menu picture's and the logo's sizes are
// also written in their file names).
inline constexpr int MENU_PICTURE_WIDTH = 888;
inline constexpr int MENU_PICTURE_HEIGHT = 500;
inline constexpr int LOGO_WIDTH = 762;
inline constexpr int LOGO_HEIGHT = 152;
inline constexpr int ICON_SIZE = 64;

// Where the game shows the menu picture: its top-left corner at (−70, 0) of the window, so picture
// column 70 is window column 0.
inline constexpr int MENU_PICTURE_OFFSET = 70;

// The menu picture behind the main menu and the dialogs: the red car on a road at dusk under the
// name spelt in key caps. The list of options on the left and the help line at the bottom get
// darker ground so that the game's green, white and yellow texts read well over it.
Canvas paint_menu_picture();

// The window icon: one key cap with a "Z".
Canvas paint_window_icon();

// The logo of the about dialog: "ZOViriva" spelt in key caps tinted in the finger colours, on
// transparency, meant for the dialog's light panel.
Canvas paint_logo();

}  // namespace zv::assetgen
