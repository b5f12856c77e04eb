/*
 * Lets the user choose from a list, a drop-down list or an editable combo box, and translates
 * between stored values and shown texts. Entries come from the record's own labels or, when it has
 * none, from the control list under this control's name. SetValue turns a value into text and then
 * selects or shows it; GetValue takes the selected or typed text and turns it back into a value.
 * The text is the link between both directions, so neither depends on the position of an entry in
 * the window.
 */
#include "dialogkit/kellistboxcontrol.h"

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/kelunits.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"
#include "platform/win/uilistcontrols.h"

namespace {

// The list box is a list, or a drop-down list when it opens on demand; both by position.
struct Entries {
    UiListBox* list;
    UiComboBox* combo;
    // At most one pointer is expected to be set. For a null window both casts give null, and the
    // methods then do nothing or return an empty result.
    explicit Entries(UiWindow* window)
        : list(dynamic_cast<UiListBox*>(window)), combo(dynamic_cast<UiComboBox*>(window)) {}
    void Clear() {
        if (list)
            list->Clear();
        if (combo)
            combo->Clear();
    }
    void Append(const ZepString& text) {
        if (list)
            list->InsertEntry(text);
        if (combo)
            combo->InsertEntry(text);
    }
    uint16_t Count() const {
        return list ? list->GetEntryCount() : combo ? combo->GetEntryCount() : 0;
    }
    ZepString At(uint16_t i) const {
        return list ? list->GetEntry(i) : combo ? combo->GetEntry(i) : ZepString();
    }
    // Takes the first entry with this text; when there is none, the selection stays as it was.
    void Select(const ZepString& text) {
        for (uint16_t i = 0; i < Count(); ++i) {
            if (At(i) != text)
                continue;
            if (list)
                list->SelectEntryPos(i);
            if (combo)
                combo->SelectEntryPos(i);
            return;
        }
    }
    ZepString Selected() const {
        uint16_t at = list    ? list->GetSelectEntryPos()
                      : combo ? combo->GetSelectEntryPos()
                              : kUiListNoSelection;
        // No selection reads as an empty string, which callers cannot tell from a selected empty
        // entry.
        return at == kUiListNoSelection ? ZepString() : At(at);
    }
};

ZepString StringOf(const TwAny& value) {
    const ZepString* s = value.As<ZepString>(TwUStringType::Instance());
    return s ? *s : ZepString();
}

}  // namespace

const KelClassId KelListBoxControl::kClassId{"KelListBoxControl", &KelControlControl::kClassId};

KelListBoxControl::KelListBoxControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {}

KelListBoxControl::KelListBoxControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner, ResourceId id, uint16_t defaultClass,
                                     bool read)
    : KelControlControl(parent, list, owner, WithClass(id, defaultClass)) {
    // Set before the record is read, so that a flag in the record can replace it.
    option_ = defaultClass == kKelComboBoxClass;
    if (!read)
        return;
    ReadResource(list, owner, id);
    ReadOwnPart();
    ReleaseResource();
}

KelListBoxControl::KelListBoxControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner, ResourceId id, bool read)
    : KelListBoxControl(parent, list, owner, id, kKelListBoxClass, read) {}

std::unique_ptr<KelControl> KelListBoxControl::Create(KelControl* parent, KelControlList* list,
                                                      KelActionHandler* owner, const ResourceId& id,
                                                      bool read) {
    return std::make_unique<KelListBoxControl>(parent, list, owner, id, read);
}

// Reads the fields in bit order, which is the order they have in the record. A string list is a
// count word followed by that many strings; labels and keys are separate lists paired by index,
// and their lengths may differ.
void KelListBoxControl::ReadOwnPart() {
    KelPartReader part(*Resource());
    auto strings = [&](std::vector<ZepString>& into) {
        const uint16_t count = part.Word();
        for (uint16_t i = 0; i < count; ++i)
            into.push_back(part.String());
    };
    if (part.Has(0))
        strings(labels_);
    if (part.Has(1))
        strings(keys_);
    if (part.Has(2))
        dropDown_ = part.Flag();
    if (part.Has(3))
        stringValues_ = part.Flag();
    if (part.Has(4))
        sorted_ = part.Flag();
    if (part.Has(5))
        option_ = part.Flag();
    part.Finish();
}

std::unique_ptr<UiWindow> KelListBoxControl::CreateControl() {
    std::unique_ptr<UiWindow> window;
    if (dropDown_) {
        auto combo = std::make_unique<UiComboBox>(GetParentWindow(), false);
        // Sorting can put entries in another order than labels_, one reason why lookups go by
        // text.
        combo->SetSorted(sorted_);
        window = std::move(combo);
    } else {
        auto list = std::make_unique<UiListBox>(GetParentWindow());
        list->SetSorted(sorted_);
        window = std::move(list);
    }
    return window;
}

void KelListBoxControl::FillEntries() {
    Entries entries(ExistingWindow());
    // Emptied first, so filling again does not double the entries.
    entries.Clear();
    // The record's own labels win; the control list is not asked when there is at least one.
    if (!labels_.empty()) {
        for (const ZepString& label : labels_)
            entries.Append(label);
        return;
    }
    KelControlList* list = GetControlList();
    if (!list)
        return;
    TwSequence labels(TwUStringType::Instance());
    list->GetValueLabels(labels, GetName());
    for (size_t i = 0; i < labels.GetLength(); ++i)
        entries.Append(labels.At<ZepString>(i));
}

int32_t KelListBoxControl::GetMinSize(int axis) {
    return KelOrDefault(axis == 0 ? KelPx(30, 0) : KelPx(12, 1), GetResourceMinSize(axis));
}

int32_t KelListBoxControl::GetPrefSize(int axis) {
    // In logical units a list prefers 50 by 50 and a drop-down 50 by 12, the height of its closed
    // field.
    return KelOrDefault(axis == 0 ? KelPx(50, 0) : KelPx(dropDown_ ? 12 : 50, 1),
                        GetResourcePrefSize(axis));
}

int32_t KelListBoxControl::GetMaxSize(int axis) {
    // Width has no limit of its own in either form; only a drop-down is limited in height, to 12
    // units.
    return KelOrDefault(axis == 0 || !dropDown_ ? kKelUnset : KelPx(12, 1),
                        GetResourceMaxSize(axis));
}

// For a drop-down the height given by the layout is replaced by 80 units, while the size methods
// still ask for the closed field's 12. Using the given height would leave no room for the open
// list.
void KelListBoxControl::Arrange(int axis, int32_t position, int32_t size) {
    // A drop-down list's window is as tall as the open list.
    KelControl::Arrange(axis, position, axis == 1 && dropDown_ ? KelPx(80, 1) : size);
}

// Returns false when there is no text to show, and callers then leave the window alone. With own
// keys the value is compared as a string; otherwise the control list translates it, as a string or
// as a 16-bit key depending on stringValues_.
bool KelListBoxControl::TextOfValue(const TwAny& value, ZepString& text) const {
    const KelControlList* list = GetControlList();
    if (!keys_.empty()) {
        const ZepString key = StringOf(value);
        bool found = false;
        // Last to first: the first match in list order is taken last and wins.
        for (size_t i = keys_.size(); i-- > 0;) {
            // A key without a label at the same index cannot match.
            if (keys_[i] == key && i < labels_.size()) {
                text = labels_[i];
                found = true;
            }
        }
        return found;
    }
    if (!list)
        return false;
    if (stringValues_) {
        list->TextForValue(text, GetName(), StringOf(value));
    } else {
        const uint16_t* key = value.As<uint16_t>(TwUInt16Type::Instance());
        // A value that yields no 16-bit number is looked up as 0xffff.
        list->LabelForKey(text, GetName(), key ? *key : 0xffff);
    }
    // Says only that the control list was asked, not that it knew the value.
    return true;
}

// Writes `value` only when a translation applies: with own labels, a text matching none of them
// leaves it untouched. The value's type follows the source, a string for own keys and for
// stringValues_, otherwise a 16-bit number.
void KelListBoxControl::ValueOfText(const ZepString& text, TwAny& value) const {
    const KelControlList* list = GetControlList();
    if (!labels_.empty()) {
        // The search starts at the end and stops at the first hit, so among equal labels the last
        // one decides.
        for (size_t i = labels_.size(); i-- > 0;) {
            if (labels_[i] != text)
                continue;
            // A record with fewer keys than labels gives no value for the extra labels.
            if (i < keys_.size()) {
                ZepString key = keys_[i];
                value.SetValue(&key, TwUStringType::Instance());
            }
            return;
        }
        return;
    }
    if (!list)
        return;
    if (stringValues_) {
        ZepString stored;
        list->ValueForText(stored, GetName(), text);
        value.SetValue(&stored, TwUStringType::Instance());
    } else {
        uint16_t key = static_cast<uint16_t>(list->KeyForLabel(GetName(), text));
        value.SetValue(&key, TwUInt16Type::Instance());
    }
}

void KelListBoxControl::SetValue(KelValueAccess*, const TwAny& value) {
    // Asked for before ExistingWindow() is used below; the result itself is not needed.
    GetWindow(true);
    ZepString text;
    if (TextOfValue(value, text))
        Entries(ExistingWindow()).Select(text);
}

void KelListBoxControl::GetValue(TwAny& value, KelValueAccess*) {
    GetWindow(true);
    // With nothing selected an empty text is translated, so an own label that is empty would match
    // it.
    ValueOfText(Entries(ExistingWindow()).Selected(), value);
}

const KelClassId KelComboBoxControl::kClassId{"KelComboBoxControl", &KelListBoxControl::kClassId};

KelComboBoxControl::KelComboBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner)
    : KelListBoxControl(parent, list, owner) {
    // The base constructor used here takes no default class, so the flag is set by hand; the
    // resource constructor gets it by passing kKelComboBoxClass.
    option_ = true;
}

KelComboBoxControl::KelComboBoxControl(KelControl* parent, KelControlList* list,
                                       KelActionHandler* owner, ResourceId id, bool read)
    : KelListBoxControl(parent, list, owner, id, kKelComboBoxClass, read) {}

std::unique_ptr<KelControl> KelComboBoxControl::Create(KelControl* parent, KelControlList* list,
                                                       KelActionHandler* owner,
                                                       const ResourceId& id, bool read) {
    return std::make_unique<KelComboBoxControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelComboBoxControl::CreateControl() {
    // Built as a combo box whatever dropDown_ says, unlike in the base class.
    auto combo = std::make_unique<UiComboBox>(GetParentWindow(), true);
    combo->SetSorted(sorted_);
    // Here option_ switches on multiple entries, separated by commas.
    if (option_)
        combo->SetMultiEntries(true, u',');
    return combo;
}

void KelComboBoxControl::SetValue(KelValueAccess*, const TwAny& value) {
    UiWindow* window = GetWindow(true);
    ZepString text;
    // The text is written straight into the field, so it shows even when no entry in the list
    // equals it.
    if (window && TextOfValue(value, text))
        window->SetText(text);
}

void KelComboBoxControl::GetValue(TwAny& value, KelValueAccess*) {
    UiWindow* window = GetWindow(true);
    // Reads the field's text instead of the selected entry, so typed text counts too.
    ValueOfText(window ? window->GetText() : ZepString(), value);
}
