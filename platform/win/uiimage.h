// UiImage: a bitmap, shared by value, made from PNG bytes or an image resource.
//
//   UiImage logo = UiImage::FromResource(*tw, 300);
//   canvas.DrawImage(UiPoint(4, 4), logo);
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/win/uitypes.h"

class ResourceManager;

class UiImage {
  public:
    UiImage();
    ~UiImage();
    UiImage(const UiImage&);
    UiImage& operator=(const UiImage&);

    // A null image when the bytes are not a readable image.
    static UiImage FromPng(std::span<const uint8_t> bytes);
    static UiImage FromResource(const ResourceManager& resources, uint16_t number);

    bool IsNull() const;
    UiSize GetSizePixel() const;

    struct Native;  // the toolkit image, for the window layer
    const Native* GetNative() const { return native_.get(); }

  private:
    std::shared_ptr<const Native> native_;
};
