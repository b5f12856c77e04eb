// UiCommandToolBox: a tool box window of buttons that carry command strings, built from a
// tool-box resource (type 369) or by the program, laid out on as many lines as its width
// needs. The program enables and checks items by position; clicking an enabled item makes it
// the current item and calls the selection handler with the tool box.
//
// Resource (type 369): a 16-bit count, then per item a 16-bit id, 16-bit flags (1 separator),
// the text, the command and the alternative command.
//
//   UiCommandToolBox box(&window, resources, 305);
//   box.SetConfiguration(4);
//   box.SetSelectHandler(CallbackLink::To<Binder, &Binder::OnSelect>(this));
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/uiwindow.h"

class ResourceManager;

inline constexpr uint16_t kResourceTypeCommandToolBox = 369;

class UiCommandToolBox : public UiWindow {
  public:
    struct Item {
        uint16_t id = 0;
        ZepString text;
        ZepString command;
        ZepString altCommand;
        bool separator = false;
        bool enabled = true;
        bool checked = false;
        uint16_t helpId = 0;
    };

    explicit UiCommandToolBox(UiWindow* parent);
    // From a tool-box resource; a missing or damaged one gives an empty box.
    UiCommandToolBox(UiWindow* parent, const ResourceManager& resources, uint16_t number);
    ~UiCommandToolBox() override;

    void InsertItem(uint16_t id, ZepString text, ZepString command, ZepString altCommand = {});
    void InsertSeparator();
    size_t GetItemCount() const { return items_.size(); }
    const Item& GetItem(size_t position) const { return items_[position]; }
    const ZepString& GetCommandAt(size_t position) const;
    void EnableItemAt(size_t position, bool enable);
    void CheckItemAt(size_t position, bool check);
    void SetHelpIdAt(size_t position, uint16_t id) { items_[position].helpId = id; }

    // The platform's configuration value, kept as given (4: text labels on the buttons).
    void SetConfiguration(uint16_t value) { configuration_ = value; }
    uint16_t GetConfiguration() const { return configuration_; }

    void SetSelectHandler(CallbackLink handler) { select_ = handler; }
    uint16_t GetCurItemId() const { return current_; }
    // Clicks the item as the user would (nothing for a disabled item or a separator).
    void Click(size_t position);

    // The lines the items need at `width` pixels, and the height of that many lines.
    uint16_t GetLineCount(int32_t width) const;
    int32_t CalcHeightPixel(int32_t width) const;

    void Resize() override;

    struct Native;

  private:
    void Relayout();
    std::vector<Item> items_;
    uint16_t configuration_ = 0;
    uint16_t current_ = 0;
    CallbackLink select_;
    std::unique_ptr<Native> native_;
};
