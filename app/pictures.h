// The main window's pictures, drawn in code: the green wallpaper (kept as JPEG bytes,
// as the form carries it), the logo, the two states of the minimise and close
// buttons and the three states of the customer-service banner.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/form_description.h"

// 2560 by 1600, green.
const std::vector<uint8_t>& WallpaperJpeg();
// 32 by 32.
const std::vector<uint8_t>& LogoJpeg();
// 21 by 21: a blue square with a minimise bar, lighter under the mouse.
ui::Picture MinimisePicture(bool mouseOver);
// 21 by 21: a white square with a red cross; under the mouse a red square with a white cross.
ui::Picture ClosePicture(bool mouseOver);

enum class BannerState { Normal, MouseOver, Pressed };
// 432 by 35: the service hours and an online badge on white, dark or grey.
ui::Picture SupportBanner(BannerState state);
