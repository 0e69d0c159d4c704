// The visible page of the screen model as a picture of 640 x 400 pixels:
// text mode with 8 x 16 console glyphs, each cell as the adapter's monitor
// shows it; the graphics modes pixel for pixel with every row doubled (so
// that the picture has the shape the screen had), and the text drawn in
// them with the same 8 x 16 glyphs over the doubled 8 x 8 cell.
#pragma once

#include "platform/virtual_pc/console_model.h"
#include "platform/virtual_pc/host/pictures/console_fonts.h"
#include "platform/virtual_pc/host/pictures/png_file.h"

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 400;

ColorPicture PictureOfScreen(const ConsoleModel& model, ConsoleFonts& fonts);
