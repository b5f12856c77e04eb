/*
 * Builds a page switcher from its record and keeps selector, page stack and current index in step.
 * Each page that can be created adds one title and one selector item, so the positions in these
 * lists agree. A user's pick travels from the selector's link to OnButton or OnToolBox, then by
 * title through SelectTitle to SelectPage. Code may also call SelectPage directly, which does not
 * call the page-changed link.
 */
#include "dialogkit/kelhtabcontrol.h"

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelchoicecontrols.h"
#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/keltabpagecontrol.h"
#include "dialogkit/kelunits.h"
#include "dialogkit/kelvtoolboxcontrol.h"
#include "dialogkit/kelzordercontrol.h"
#include "platform/win/uitoolbox.h"

namespace {

// A page that is not a tab page gets an empty title but still has a selector item.
ZepString TitleOf(const KelControl* page) {
    if (auto* tab = dynamic_cast<const KelTabPageControl*>(page))
        return tab->GetTitle();
    return ZepString();
}

}  // namespace

const KelClassId KelHTabControl::kClassId{"KelHTabControl", &KelTableControl::kClassId};

KelHTabControl::KelHTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner)
    : KelTableControl(parent, list, owner) {}

KelHTabControl::KelHTabControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                               ResourceId id, bool read)
    : KelTableControl(parent, list, owner, id, kKelHTabClass) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    ResourceRecord* record = Resource();
    if (!record)
        return;
    KelPartReader part(*record);
    if (part.Has(0))
        buttonColumns_ = part.Word();
    // Zero would also make the remainder below a division by zero.
    if (buttonColumns_ == 0)
        buttonColumns_ = 1;  // a button table needs a column
    if (part.Has(1))
        useToolBox_ = part.Flag();
    if (part.Has(2))
        stacked_ = part.Flag();
    // Stacked, the three cells form one column; otherwise they form one row.
    SetColumns(stacked_ ? 1 : 3);

    if (part.Has(3)) {
        const uint16_t count = part.Word();
        auto stack = std::make_unique<KelZOrderControl>(this, list, owner);
        // Kept as a plain pointer because the stack is handed to the table only after the selector
        // and line, which must be the first two cells.
        pages_ = stack.get();
        std::unique_ptr<KelControl> selector;
        if (useToolBox_) {
            auto box = std::make_unique<KelVToolBoxControl>(this, list, owner);
            box->SetSelectionLink(
                CallbackLink::To<KelHTabControl, &KelHTabControl::OnToolBox>(this));
            toolBox_ = box.get();
            selector = std::move(box);
        } else {
            auto table = std::make_unique<KelTableControl>(this, list, owner);
            table->SetColumns(buttonColumns_);
            buttonTable_ = table.get();
            selector = std::move(table);
        }
        for (uint16_t i = 0; i < count; ++i) {
            auto page = KelCreateNested(pages_, list, owner, part.Nested());
            // A skipped page adds neither title nor item, so later indexes still match the stack.
            if (!page)
                continue;
            const ZepString title = TitleOf(page.get());
            pages_->AddChild(std::move(page));
            titles_.push_back(title);
            if (toolBox_) {
                toolBox_->AddItem(title);
            } else {
                auto button = std::make_unique<KelRadioButtonControl>(buttonTable_, list, owner);
                button->SetText(title);
                buttons_.push_back(button.get());
                buttonTable_->AddChild(std::move(button));
            }
        }
        if (buttonTable_) {
            // The grid needs whole rows.
            while (buttonTable_->GetChildCount() % buttonColumns_ != 0)
                buttonTable_->AddChild(std::make_unique<KelCellControl>(buttonTable_, list, owner));
            buttonTable_->BuildGrid();
        }
        KelCellControl* cell = AddChild(std::move(selector));
        cell->SetStretch(0, 100);
        cell->SetStretch(1, 0);
        cell->SetMaxLimit(0, false);
        cell->SetMaxLimit(1, false);
        cell->SetAlignment(0, kKelAlignStart);
        cell->SetAlignment(1, kKelAlignStart);

        auto line = std::make_unique<KelFixedLineControl>(this, list, owner);
        // The line runs across the direction in which the cells follow each other: upright when
        // they are side by side, flat when stacked.
        line->SetVertical(!stacked_);
        cell = AddChild(std::move(line));
        cell->SetAlignment(0, kKelAlignCenter);
        cell->SetAlignment(1, kKelAlignStart);

        AddChild(std::move(stack));
    }
    BuildGrid();
    if (pages_) {
        // The axis along which selector, line and pages follow each other. Selector and line get
        // weight 0 on it, while the single track of the other axis gets weight 1.
        const int selectorAxis = stacked_ ? 1 : 0;
        SetWeight(selectorAxis, 0, 0);
        SetWeight(selectorAxis, 1, 0);
        SetWeight(1 - selectorAxis, 0, 1);
        SetSpacing(selectorAxis, selectorAxis == 0 ? KelLogicToPixel(UiSize(3, 0)).width
                                                   : KelLogicToPixel(UiSize(0, 3)).height);
        for (size_t i = 0; i < buttons_.size(); ++i) {
            buttons_[i]->SetClickLink(
                CallbackLink::To<KelHTabControl, &KelHTabControl::OnButton>(this));
            // Matches current_, which starts at 0.
            if (i == 0)
                buttons_[i]->SetChecked(true);
        }
    }
    part.Finish();
    ReleaseResource();
}

KelHTabControl::~KelHTabControl() {
    // These pointers are borrowed: the controls were moved into their parents through AddChild, so
    // nothing is deleted here.
    pages_ = nullptr;
    toolBox_ = nullptr;
    buttonTable_ = nullptr;
    buttons_.clear();
}

std::unique_ptr<KelControl> KelHTabControl::Create(KelControl* parent, KelControlList* list,
                                                   KelActionHandler* owner, const ResourceId& id,
                                                   bool read) {
    return std::make_unique<KelHTabControl>(parent, list, owner, id, read);
}

void KelHTabControl::SelectPage(uint16_t index) {
    // Picking the current page or an index past the end changes nothing.
    if (index == current_ || !pages_ || index >= pages_->GetChildCount())
        return;
    pages_->ShowChild(pages_->GetChild(index));
    if (toolBox_) {
        // Without a platform tool box there are no marks to move, but the page still changes.
        if (UiToolBox* box = toolBox_->GetToolBox()) {
            // Tool box ids start at 1, so page 2 is item 3.
            box->CheckItem(static_cast<uint16_t>(index + 1), true);
            box->CheckItem(static_cast<uint16_t>(current_ + 1), false);
        }
    } else {
        if (current_ < buttons_.size())
            buttons_[current_]->SetChecked(false);
        if (index < buttons_.size())
            buttons_[index]->SetChecked(true);
    }
    // Must come last, since the steps above use current_ to find the item to uncheck.
    current_ = index;
}

void KelHTabControl::SelectTitle(const ZepString& title) {
    // The loop does not stop at a match. With titles A, B, A, picking A calls the link and
    // SelectPage for page 0 and then for page 2, which stays shown.
    for (uint16_t i = 0; i < titles_.size(); ++i) {
        if (titles_[i] != title)
            continue;
        // Set before the link is called, so the handler finds the new index in GetLastSelected
        // while GetCurrentPage still gives the old page.
        lastSelected_ = i;
        if (pageChanged_.IsSet())
            pageChanged_.Call(this);
        SelectPage(i);
    }
}

long KelHTabControl::OnButton(void* button) {
    for (KelRadioButtonControl* b : buttons_) {
        // The link passes the platform button, so it is compared with each control's window, not
        // with the control itself.
        if (b->GetWindow(false) == button) {
            SelectTitle(b->GetText());
            break;
        }
    }
    return 0;
}

long KelHTabControl::OnToolBox(void*) {
    if (!toolBox_ || !toolBox_->GetToolBox())
        return 0;
    const uint16_t id = toolBox_->GetToolBox()->GetCurItemId();
    const auto& items = toolBox_->GetItems();
    // Item ids count from 1; an id outside the list, such as 0, is ignored.
    if (id >= 1 && id <= items.size())
        SelectTitle(items[id - 1]);
    return 0;
}
