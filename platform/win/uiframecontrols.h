// Framing controls: the group frame with its title, the fixed image, and the tab control (a
// row of page tabs by id). Activating another page calls the tab control's secondary handler
// for the page left (deactivation) and then the primary one for the page shown.
#pragma once

#include <cstdint>

#include "platform/win/uiimage.h"
#include "platform/win/uiwindow.h"

class UiGroupBox : public UiWindow {
  public:
    explicit UiGroupBox(UiWindow* parent);
};

class UiFixedImage : public UiWindow {
  public:
    explicit UiFixedImage(UiWindow* parent);
    void SetImage(const UiImage& image);
    const UiImage& GetImage() const { return image_; }

  private:
    UiImage image_;
};

class UiTabControl : public UiWindow {
  public:
    explicit UiTabControl(UiWindow* parent);
    void InsertPage(uint16_t id, const ZepString& text);
    void RemovePage(uint16_t id);
    uint16_t GetPageCount() const;
    uint16_t GetPageId(uint16_t position) const;
    // Shows the page without calling the handlers.
    void SetCurPageId(uint16_t id);
    // 0 without pages.
    uint16_t GetCurPageId() const;
    // While the handlers of a change run: the page that was shown before it.
    uint16_t GetPreviousPageId() const { return previous_; }

  private:
    friend struct UiTabControlEvents;
    uint16_t previous_ = 0;
};
