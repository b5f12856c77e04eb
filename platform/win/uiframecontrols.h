// Framing controls: the group frame with its title, the separator line, the fixed image, the
// tab control (a row of page tabs by id over a page area) with its tab pages, and the
// scrollable container window.
//
// Activating another page of a tab control calls its secondary handler for the page left
// (deactivation) and then the primary one for the page shown. A page window attached to a tab
// with SetTabPage is placed in the page area and shown while its tab is current, hidden
// otherwise.
//
//   UiTabControl tabs(&dialog);
//   tabs.InsertPage(1, u"General");
//   UiTabPage page(&tabs);
//   tabs.SetTabPage(1, &page);
#pragma once

#include <cstdint>
#include <map>

#include "platform/win/uiimage.h"
#include "platform/win/uiwindow.h"

class UiGroupBox : public UiWindow {
  public:
    explicit UiGroupBox(UiWindow* parent);
};

// A horizontal or vertical separator line.
class UiFixedLine : public UiWindow {
  public:
    UiFixedLine(UiWindow* parent, bool vertical);
};

// A page of a tab control: a plain container for the page's controls.
class UiTabPage : public UiWindow {
  public:
    explicit UiTabPage(UiWindow* parent) : UiWindow(parent) {}
};

// A window whose child windows lie on a canvas that scrolls inside it.
class UiScrollWindow : public UiWindow {
  public:
    explicit UiScrollWindow(UiWindow* parent);
    // The size of the visible area (the window's own size) and of the scrolled canvas.
    void SetVisibleSizePixel(UiSize size);
    void SetTotalSizePixel(UiSize size);
    UiSize GetTotalSizePixel() const;
    // Grows the canvas to hold every child window where it now lies.
    void FitChildren();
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

    // The page area below the tabs, in the control's coordinates.
    UiRect GetTabPageRect() const;
    // Attaches `page` (a child window of this control; null detaches) to the tab `id`.
    void SetTabPage(uint16_t id, UiWindow* page);
    UiWindow* GetTabPage(uint16_t id) const;

  private:
    friend struct UiTabControlEvents;
    // Shows the current tab's page in the page area and hides the others.
    void ShowCurrentPage();

    uint16_t previous_ = 0;
    std::map<uint16_t, UiWindow*> pages_;
};
