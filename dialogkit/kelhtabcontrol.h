// KelHTabControl: the page switcher, a table of three cells: a page selector (a vertical tool
// box, or a table of radio buttons in a number of columns), a separator line and a stack of
// pages. Picking a selector item shows the page whose tab title is the item's text; equal
// titles select the last page carrying that title. The selector sits beside the pages, or
// above them when stacked.
//
// Its record adds, after the common part, a flags word and in bit order: the number of button
// columns (0), a tool-box flag byte (1), a stacked flag byte (2), a count and that many page
// records (3).
//
//   switcher->SetPageChangedLink(CallbackLink::To<Form, &Form::OnPage>(form));
//   switcher->SelectPage(2);
#pragma once

#include <memory>
#include <vector>

#include "dialogkit/keltablecontrol.h"
#include "platform/base/callbacklink.h"

class KelRadioButtonControl;
class KelVToolBoxControl;
class KelZOrderControl;

inline constexpr uint16_t kKelHTabClass = 408;

class KelHTabControl : public KelTableControl {
  public:
    static const KelClassId kClassId;

    KelHTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelHTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                   bool read);
    ~KelHTabControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelHTabControl"); }

    // Shows page `index` and checks its selector item.
    void SelectPage(uint16_t index);
    uint16_t GetCurrentPage() const { return current_; }
    int32_t GetLastSelected() const { return lastSelected_; }
    KelZOrderControl* GetPageStack() const { return pages_; }
    KelVToolBoxControl* GetToolBox() const { return toolBox_; }
    KelTableControl* GetButtonTable() const { return buttonTable_; }
    const std::vector<KelRadioButtonControl*>& GetButtons() const { return buttons_; }
    // Called with the switcher before a page picked by the user is shown.
    void SetPageChangedLink(CallbackLink link) { pageChanged_ = link; }

    // Selection handlers: a button clicked (the platform button) and a tool box item picked.
    long OnButton(void* button);
    long OnToolBox(void*);

  private:
    void SelectTitle(const ZepString& title);

    uint16_t buttonColumns_ = 1;
    bool useToolBox_ = false;
    bool stacked_ = false;
    uint16_t current_ = 0;
    int32_t lastSelected_ = -1;
    KelZOrderControl* pages_ = nullptr;
    KelVToolBoxControl* toolBox_ = nullptr;
    KelTableControl* buttonTable_ = nullptr;
    std::vector<KelRadioButtonControl*> buttons_;
    std::vector<ZepString> titles_;
    CallbackLink pageChanged_;
};
