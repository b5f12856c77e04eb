// KelValueListSource: where list and combo boxes ask for the values a property may take. The
// control passes its whole name; a source that answers from property descriptions takes the
// part before the first ':' as the property name, so several controls can offer the values of
// one property ("Categories:Left", "Categories:Right").
//
//   TwSequence labels(TwUStringType::Instance());
//   source.GetValueLabels(labels, u"Priority:Combo");
#pragma once

#include <cstdint>

#include "platform/obj/zepstring.h"

class TwSequence;

class KelValueListSource {
  public:
    virtual ~KelValueListSource() = default;

    // Answers "1"; nothing asks it.
    virtual ZepString TextQuery() const;
    // The display labels of every value of the property, into a sequence of UString.
    virtual void GetValueLabels(TwSequence& labels, const ZepString& name) const;
    virtual void LabelForKey(ZepString& label, const ZepString& name, uint16_t key) const;
    // -1 when the label names no value.
    virtual int16_t KeyForLabel(const ZepString& name, const ZepString& label) const;
    virtual void TextForValue(ZepString& text, const ZepString& name,
                              const ZepString& stored) const;
    virtual void ValueForText(ZepString& stored, const ZepString& name,
                              const ZepString& display) const;

    // The property a control name stands for: the part before the first ':'.
    static ZepString PropertyName(const ZepString& controlName);
};
