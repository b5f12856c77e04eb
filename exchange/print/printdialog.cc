/*
 * Lets the user pick a print template for a view and manage the list of templates. The print
 * dialog holds the chosen index and hands it to the templates dialog, which takes it over as the
 * selected entry and gives back the new one when it is accepted. Both work on the template list
 * they are given. The list box shows it in the same order, so a position in the box is also an
 * index into the list, and each change to the list has to be followed by FillList.
 */
#include "exchange/print/printdialog.h"

#include "datastore/moduleresources.h"
#include "dialogkit/kelcontrol.h"
#include "platform/win/uilistcontrols.h"
#include "platform/win/uimessagebox.h"

namespace {
constexpr uint16_t kTemplatesDialog = 333;
constexpr uint16_t kTextDeleteTemplate = 642;
}  // namespace

TwPrintDialog::TwPrintDialog(UiWindow* parent, TwPrintTemplateList& list, const ZepString& view)
    : UiDialog(parent), list_(list), chosen_(list.FindForView(view)) {
    SetText(u"Print");
}

void TwPrintDialog::OnOptions() {
    // The templates dialog is built from these resources, so without them it is not opened.
    const ResourceManager* module = TwModuleResources();
    if (!module)
        return;
    TwPrintTemplatesDialog templates(this, list_, loader_);
    // Filled before selecting, because Select ignores an index beyond the entries in the box.
    templates.FillList();
    templates.Select(chosen_);
    // With another result the earlier choice stays.
    if (templates.Execute() == 1)
        chosen_ = templates.GetSelected();
}

TwPrintTemplatesDialog::TwPrintTemplatesDialog(
    UiWindow* parent, TwPrintTemplateList& list,
    std::function<void(const ZepString&, const ZepString&)> loader)
    : KelDialog(parent, ResourceId(kTemplatesDialog, kResourceTypeDialog, TwModuleResources()),
                nullptr),
      list_(list),
      loader_(std::move(loader)) {}

// Gives null if the control is missing or its window is no list box; callers have to check for
// that.
UiListBox* TwPrintTemplatesDialog::ListBox() {
    KelControl* box = GetControlList().FindByName(u"!PrintTemplates");
    return box ? dynamic_cast<UiListBox*>(box->GetWindow(true)) : nullptr;
}

void TwPrintTemplatesDialog::FillList() {
    UiListBox* box = ListBox();
    if (!box)
        return;
    // The position is kept, not the title. After a deletion the entry that moved up is selected;
    // if the last one was deleted, the position no longer exists and is not restored.
    const uint16_t selected = box->GetSelectEntryPos();
    box->Clear();
    for (size_t i = 0; i < list_.GetCount(); ++i)
        box->InsertEntry(list_.Get(i).title);
    if (selected < box->GetEntryCount())
        box->SelectEntryPos(selected);
}

void TwPrintTemplatesDialog::Select(int16_t index) {
    if (UiListBox* box = ListBox(); box && index >= 0 && index < box->GetEntryCount())
        box->SelectEntryPos(static_cast<uint16_t>(index));
}

// Without a selection the position is not below the entry count, which becomes -1 here, the same
// as for a missing box.
int16_t TwPrintTemplatesDialog::GetSelected() {
    UiListBox* box = ListBox();
    const uint16_t at = box ? box->GetSelectEntryPos() : kUiListAppend;
    return box && at < box->GetEntryCount() ? static_cast<int16_t>(at) : -1;
}

void TwPrintTemplatesDialog::HandleAction(const ZepString& name) {
    if (name == u"!New") {
        std::u16string url(u"macro://#SchedulePrinting.ScheduleWizard.MASMain(\"$(ARG1)\")");
        // The 7 is the length of the placeholder, which the literal above is sure to contain.
        url.replace(url.find(u"$(ARG1)"), 7, list_.GetKind().View());
        // Calling an empty std::function would throw.
        if (loader_)
            loader_(ZepString(std::move(url)), u"_blank");
        list_.Fill();
        FillList();
    } else if (name == u"!Delete") {
        const int16_t at = GetSelected();
        if (at < 0)
            return;
        // Asked first: the file is gone for good.
        std::u16string text(TwModuleString(kTextDeleteTemplate).View());
        // The text comes from the resources and may lack the placeholder, of 8 characters; then
        // the question appears without the title.
        if (const size_t p = text.find(u"$(TITLE)"); p != std::u16string::npos)
            text.replace(p, 8, list_.Get(static_cast<size_t>(at)).title.View());
        UiMessageBox ask(this, kUiMessageYesNo | (kUiResultNo << 4) | kUiMessageIconQuery,
                         ZepString(std::move(text)));
        // Closing the box in any way but Yes keeps the template.
        if (ask.Execute() != kUiResultYes)
            return;
        list_.Delete(static_cast<size_t>(at));
        FillList();
    } else {
        KelDialog::HandleAction(name);
    }
}
