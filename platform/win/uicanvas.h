// UiCanvas: an output device: lines, rectangles, polygons, text with clipping and measuring,
// images, an inverting raster mode, and rectangle or polygon clipping with save and restore.
// Coordinates are pixels from the device's top-left corner; rectangles are inclusive.
//
// A window's Paint receives the canvas of its window. A canvas can also record: every
// operation is then noted as one line of text ("line 0,0 99,0", "text 4,2 \"Grid\"") so tests
// compare drawings without pixels. UiCanvas::Recording() makes a canvas that only records
// (and measures text with the real font metrics); UiOffscreenImage paints into an image that
// can be saved as PNG.
//
//   void MyView::Paint(UiCanvas& c, const UiRect&) {
//       c.SetLineColor(kUiBlack);
//       c.DrawLine(UiPoint(0, 0), UiPoint(99, 0));
//       c.DrawText(UiPoint(4, 2), u"09:00");
//   }
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/obj/zepstring.h"
#include "platform/win/uifont.h"
#include "platform/win/uitypes.h"

class UiImage;

enum class UiRasterOp : uint8_t { kOverPaint, kInvert };

// DrawTextInRect style bits. The text is always clipped to the rectangle.
inline constexpr uint16_t kUiTextLeft = 0x0000;
inline constexpr uint16_t kUiTextCenter = 0x0001;
inline constexpr uint16_t kUiTextRight = 0x0002;
inline constexpr uint16_t kUiTextTop = 0x0000;
inline constexpr uint16_t kUiTextVCenter = 0x0004;
inline constexpr uint16_t kUiTextBottom = 0x0008;
inline constexpr uint16_t kUiTextWordBreak = 0x0010;
inline constexpr uint16_t kUiTextEllipsis = 0x0020;

inline constexpr uint16_t kUiTextFitsAll = 0xffff;

class UiCanvas {
  public:
    // A canvas that draws nothing and records every operation.
    static UiCanvas Recording(UiSize size = UiSize(0, 0));
    UiCanvas(UiCanvas&&) noexcept;
    UiCanvas& operator=(UiCanvas&&) noexcept;
    ~UiCanvas();

    UiSize GetOutputSizePixel() const;

    // Recording: on from now on, into `into` (kept by the caller) or an own list.
    void StartRecording(std::vector<std::string>* into = nullptr);
    const std::vector<std::string>& Recorded() const;

    void SetLineColor(UiColor color);  // UiColor::None(): no outlines
    void SetFillColor(UiColor color);  // UiColor::None(): no fill
    void SetTextColor(UiColor color);
    void SetFont(const UiFont& font);
    const UiFont& GetFont() const;
    void SetRasterOp(UiRasterOp op);

    void DrawLine(UiPoint from, UiPoint to);
    // Fills with the fill colour and outlines with the line colour, within the rectangle.
    void DrawRect(const UiRect& rect);
    void DrawPolygon(std::span<const UiPoint> points);
    // The text's cell starts at `topLeft`.
    void DrawText(UiPoint topLeft, const ZepString& text);
    void DrawTextInRect(const UiRect& rect, const ZepString& text, uint16_t style);
    void DrawImage(UiPoint topLeft, const UiImage& image);
    // Inverts every pixel of the rectangle.
    void Invert(const UiRect& rect);

    int32_t GetTextWidth(const ZepString& text) const;
    // The index of the first character of `text` that no longer fits into `width` pixels;
    // kUiTextFitsAll when the whole text fits.
    uint16_t GetTextBreak(const ZepString& text, int32_t width) const;
    // The height of a line of the current font.
    int32_t GetTextHeight() const;
    // The average character width of the current font (of the letters A-Z and a-z).
    int32_t GetAverageCharWidth() const;

    // The clip region: a rectangle or polygon, intersected with the one saved by Push.
    void SetClipRect(const UiRect& rect);
    void SetClipPolygon(std::span<const UiPoint> points);
    void ClearClip();
    // Saves colours, font, raster mode and clip region; Pop restores them.
    void Push();
    void Pop();

    struct Impl;
    explicit UiCanvas(std::unique_ptr<Impl> impl);

  private:
    void Note(std::string line);
    std::unique_ptr<Impl> impl_;
};

// An image of a given size with a canvas that paints into it, for drawings saved as PNG.
class UiOffscreenImage {
  public:
    explicit UiOffscreenImage(UiSize size, UiColor background = kUiWhite);
    ~UiOffscreenImage();
    UiOffscreenImage(const UiOffscreenImage&) = delete;
    UiOffscreenImage& operator=(const UiOffscreenImage&) = delete;

    UiCanvas& Canvas();
    UiColor PixelAt(UiPoint point) const;
    bool SavePng(const std::filesystem::path& path) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
