/*
 * Decodes image bytes into a toolkit image that copies of a UiImage share read-only; bytes that do
 * not decode leave the handle empty, and its size is then UiSize().
 */
#include "platform/win/uiimage.h"

#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uinative.h"

UiImage::UiImage() = default;
UiImage::~UiImage() = default;
UiImage::UiImage(const UiImage&) = default;
UiImage& UiImage::operator=(const UiImage&) = default;

UiImage UiImage::FromPng(std::span<const uint8_t> bytes) {
    UiApplication::Instance();
    UiImage result;
    QImage image;
    // The toolkit takes an int length, so a longer span is refused before the cast. No format is
    // named, so Qt detects it from the data.
    if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
        !image.loadFromData(bytes.data(), static_cast<int>(bytes.size())))
        return result;
    result.native_ = std::make_shared<const Native>(Native{std::move(image)});
    return result;
}

UiImage UiImage::FromResource(const ResourceManager& resources, uint16_t number) {
    return FromPng(resources.GetImage(number));
}

bool UiImage::IsNull() const {
    return !native_;
}

UiSize UiImage::GetSizePixel() const {
    return native_ ? UiSize(native_->image.width(), native_->image.height()) : UiSize();
}
