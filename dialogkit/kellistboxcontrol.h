// KelListBoxControl and KelComboBoxControl: a choice among labelled entries. The entries are
// the labels of the record, whose keys (strings) are the values, or, without labels, the
// value labels of the property the control's name designates (from the dialog's value-list
// source), whose values are 16-bit keys or, with the string-values flag, stored value texts.
// The list box exchanges the selected entry; the combo box its text, which must be one of the
// labels to give a value when the labels come from the record.
//
// Own part: labels (bit 0, count and strings), keys (1, count and strings), drop-down (2),
// string values (3), sorted (4, on by default), platform option (5: a combo box that collects
// several entries separated by ',').
#pragma once

#include <memory>
#include <vector>

#include "dialogkit/kelcontrolcontrol.h"

inline constexpr uint16_t kKelListBoxClass = 417;
inline constexpr uint16_t kKelComboBoxClass = 431;

class KelListBoxControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelListBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelListBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                      ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelListBoxControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void Arrange(int axis, int32_t position, int32_t size) override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;

    // Fills the entries again, from the record or the value-list source.
    void FillEntries();
    const std::vector<ZepString>& GetLabels() const { return labels_; }
    const std::vector<ZepString>& GetKeys() const { return keys_; }
    bool IsDropDown() const { return dropDown_; }
    bool IsSorted() const { return sorted_; }

  protected:
    KelListBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                      ResourceId id, uint16_t defaultClass, bool read);
    // The text of the value to show: a label of the record or the source's display text;
    // false when nothing matches.
    bool TextOfValue(const TwAny& value, ZepString& text) const;
    // The value of a shown text, empty when it matches nothing.
    void ValueOfText(const ZepString& text, TwAny& value) const;

    std::vector<ZepString> labels_;
    std::vector<ZepString> keys_;
    bool dropDown_ = false;
    bool stringValues_ = false;
    bool sorted_ = true;
    bool option_ = false;
    // A made list shows its entries at once.
    void WindowCreated() override { FillEntries(); }

  private:
    void ReadOwnPart();
};

class KelComboBoxControl : public KelListBoxControl {
  public:
    static const KelClassId kClassId;

    KelComboBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelComboBoxControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                       ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelComboBoxControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;
};
