/*
 * Copies the screen pixels under a window into a memory bitmap and writes them out as an
 * uncompressed picture file. Because the source is the screen, anything covering the window is
 * pictured too. Failures are gathered in one flag, so that the GDI objects are released on each
 * path after they are made.
 */
#include "dsnsetup/admin/screenshot.h"

#include <cstdio>
#include <vector>

namespace dsnadmin {

bool SaveWindowPicture(HWND window, const std::string& file) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) {
        return false;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows run bottom-up, the order a BMP file uses, so the bits can
    // be written unchanged.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
        // GDI may batch drawing; the flush completes the copy before the bits are read directly.
        GdiFlush();
        SelectObject(memory, old);
    }
    // Rows are padded to four bytes: width 101 needs 303, stored as 304.
    const DWORD rowBytes = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    if (ok) {
        BITMAPFILEHEADER header{};
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        header.bfSize = header.bfOffBits + imageBytes;
        FILE* out = std::fopen(file.c_str(), "wb");
        ok = out != nullptr;
        if (ok) {
            ok = std::fwrite(&header, sizeof(header), 1, out) == 1 &&
                 std::fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, out) == 1 &&
                 std::fwrite(bits, 1, imageBytes, out) == imageBytes;
            // Closing comes first in the expression so it happens even after a failed write.
            ok = std::fclose(out) == 0 && ok;
        }
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace dsnadmin
