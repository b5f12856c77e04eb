// UiFont: a font description by value (family, pixel height, weight, slant). Sizes are in
// pixels so that text metrics do not depend on the screen. The layer's standard font is
// DejaVu Sans, which tests rely on for stable metrics.
//
//   UiFont title = UiFont::Standard().Scaled(150).WithBold(true);
#pragma once

#include <cstdint>

#include "platform/obj/zepstring.h"

class UiFont {
  public:
    UiFont() = default;
    UiFont(ZepString family, int32_t pixelHeight)
        : family_(std::move(family)), height_(pixelHeight) {}

    // DejaVu Sans, 12 pixels.
    static UiFont Standard();

    const ZepString& Family() const { return family_; }
    int32_t PixelHeight() const { return height_; }
    bool IsBold() const { return bold_; }
    bool IsItalic() const { return italic_; }
    bool IsUnderline() const { return underline_; }

    // A copy whose height is `percent` of this one (at least 1 pixel).
    UiFont Scaled(int32_t percent) const;
    UiFont WithHeight(int32_t pixelHeight) const;
    UiFont WithBold(bool bold) const;
    UiFont WithItalic(bool italic) const;
    UiFont WithUnderline(bool underline) const;

    friend bool operator==(const UiFont&, const UiFont&) = default;

  private:
    ZepString family_ = ZepString(u"DejaVu Sans");
    int32_t height_ = 12;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
};
