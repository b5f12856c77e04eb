// Saves what the screen shows of a window as a 24-bit BMP file (for looking at the dialog by
// hand; no test compares pictures).
#pragma once

#include <windows.h>

#include <string>

namespace dsnadmin {

bool SaveWindowPicture(HWND window, const std::string& file);

}  // namespace dsnadmin
