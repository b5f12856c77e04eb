// TwPropertyValueList: the value-list face of dialogs and browsers over the item property value
// functions, for one item type and data view. A control name stands for the property named by
// its part before the first ':'.
//
//   TwPropertyValueList values(&dataView, u"Task");
//   values.GetValueLabels(labels, u"Priority:Combo");   // the priority labels of tasks
#pragma once

#include "dialogkit/kelvaluelistsource.h"
#include "options/propertyvalues.h"

class TwPropertyValueList final : public KelValueListSource {
  public:
    // `view` may be null; it must outlive this.
    TwPropertyValueList(const TwPropertyValueDataView* view, ZepString itemType)
        : view_(view), itemType_(std::move(itemType)) {}

    void GetValueLabels(TwSequence& labels, const ZepString& name) const override;
    void LabelForKey(ZepString& label, const ZepString& name, uint16_t key) const override;
    int16_t KeyForLabel(const ZepString& name, const ZepString& label) const override;
    void TextForValue(ZepString& text, const ZepString& name,
                      const ZepString& stored) const override;
    void ValueForText(ZepString& stored, const ZepString& name,
                      const ZepString& display) const override;

  private:
    const TwPropertyValueDataView* view_;
    ZepString itemType_;
};
