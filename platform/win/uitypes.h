// Value types of the window layer (points, sizes, rectangles, colours) and the layer's numeric
// codes for keys, modifiers, mouse buttons and events. The codes are the layer's own contract:
// views and controls compare against these constants, whatever the toolkit underneath sends.
//
//   UiRect r(UiPoint(10, 10), UiSize(100, 40));
//   r.Right();                                  // 109: right and bottom are inclusive
//   if ((key.code & kUiKeyCodeMask) == kUiKeyReturn && (key.code & kUiKeyShift)) ...
#pragma once

#include <cstdint>

struct UiPoint {
    int32_t x = 0;
    int32_t y = 0;
    constexpr UiPoint() = default;
    constexpr UiPoint(int32_t x, int32_t y) : x(x), y(y) {}
    friend constexpr bool operator==(const UiPoint&, const UiPoint&) = default;
};

struct UiSize {
    int32_t width = 0;
    int32_t height = 0;
    constexpr UiSize() = default;
    constexpr UiSize(int32_t width, int32_t height) : width(width), height(height) {}
    friend constexpr bool operator==(const UiSize&, const UiSize&) = default;
};

// A rectangle with inclusive edges; an empty one has width or height 0.
struct UiRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    constexpr UiRect() = default;
    constexpr UiRect(UiPoint topLeft, UiSize size)
        : left(topLeft.x), top(topLeft.y), width(size.width), height(size.height) {}
    constexpr int32_t Right() const { return left + width - 1; }
    constexpr int32_t Bottom() const { return top + height - 1; }
    constexpr UiPoint TopLeft() const { return {left, top}; }
    constexpr UiSize Size() const { return {width, height}; }
    constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool Contains(UiPoint p) const {
        return !IsEmpty() && p.x >= left && p.x <= Right() && p.y >= top && p.y <= Bottom();
    }
    friend constexpr bool operator==(const UiRect&, const UiRect&) = default;
};

// An opaque RGB colour, or "none" (transparent: nothing is drawn with it).
struct UiColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool none = false;
    constexpr UiColor() = default;
    constexpr UiColor(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}
    static constexpr UiColor None() {
        UiColor c;
        c.none = true;
        return c;
    }
    friend constexpr bool operator==(const UiColor&, const UiColor&) = default;
};

inline constexpr UiColor kUiBlack{0, 0, 0};
inline constexpr UiColor kUiWhite{255, 255, 255};

// Key codes: the low 12 bits name the key, the bits above carry the modifiers.
inline constexpr uint16_t kUiKeyCodeMask = 0x0fff;
inline constexpr uint16_t kUiKey0 = 256;   // ..kUiKey0 + 9
inline constexpr uint16_t kUiKeyA = 512;   // ..kUiKeyA + 25
inline constexpr uint16_t kUiKeyF1 = 768;  // ..kUiKeyF1 + 23
inline constexpr uint16_t kUiKeyDown = 1024;
inline constexpr uint16_t kUiKeyUp = 1025;
inline constexpr uint16_t kUiKeyLeft = 1026;
inline constexpr uint16_t kUiKeyRight = 1027;
inline constexpr uint16_t kUiKeyHome = 1028;
inline constexpr uint16_t kUiKeyEnd = 1029;
inline constexpr uint16_t kUiKeyPageUp = 1030;
inline constexpr uint16_t kUiKeyPageDown = 1031;
inline constexpr uint16_t kUiKeyReturn = 1280;
inline constexpr uint16_t kUiKeyEscape = 1281;
inline constexpr uint16_t kUiKeyTab = 1282;
inline constexpr uint16_t kUiKeyBackspace = 1283;
inline constexpr uint16_t kUiKeySpace = 1284;
inline constexpr uint16_t kUiKeyInsert = 1285;
inline constexpr uint16_t kUiKeyDelete = 1286;
inline constexpr uint16_t kUiKeyShift = 0x1000;
inline constexpr uint16_t kUiKeyMod1 = 0x2000;  // Ctrl
inline constexpr uint16_t kUiKeyMod2 = 0x4000;  // Alt

// Mouse buttons, combinable.
inline constexpr uint16_t kUiMouseLeft = 1;
inline constexpr uint16_t kUiMouseMiddle = 2;
inline constexpr uint16_t kUiMouseRight = 4;

// Drop actions, combinable.
inline constexpr uint8_t kUiDropMove = 1;
inline constexpr uint8_t kUiDropCopy = 2;
inline constexpr uint8_t kUiDropLink = 4;

// Notification event codes (UiNotifyEvent::id).
inline constexpr uint16_t kUiEventMouseButtonDown = 1;
inline constexpr uint16_t kUiEventMouseButtonUp = 2;
inline constexpr uint16_t kUiEventMouseMove = 3;
inline constexpr uint16_t kUiEventKeyInput = 4;
inline constexpr uint16_t kUiEventGetFocus = 6;
inline constexpr uint16_t kUiEventLoseFocus = 7;
inline constexpr uint16_t kUiEventCommand = 8;
inline constexpr uint16_t kUiEventResize = 9;
inline constexpr uint16_t kUiEventUser = 1000;  // and up: defined by the program

class UiWindow;

struct UiMouseEvent {
    UiPoint position;
    uint16_t clicks = 1;     // 2 for a double click
    uint16_t buttons = 0;    // kUiMouse* pressed (the changed one for button events)
    uint16_t modifiers = 0;  // kUiKeyShift, kUiKeyMod1, kUiKeyMod2
};

struct UiKeyEvent {
    uint16_t code = 0;       // kUiKey* | modifiers; 0 for keys without a code
    char32_t character = 0;  // the typed character (a code point), 0 for none
    uint16_t repeat = 0;
};

struct UiTrackingEvent {
    UiMouseEvent mouse;
    bool ended = false;  // the button was released (or tracking was cancelled)
    bool cancelled = false;
};

// The event a window reports to the program's handlers: the window it concerns, the code and
// an event-specific payload (a UiMouseEvent or UiKeyEvent for those codes, else null).
struct UiNotifyEvent {
    UiWindow* window = nullptr;
    uint16_t id = 0;
    const void* data = nullptr;
};
