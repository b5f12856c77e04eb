/*
 * Adapts the property value functions to the value-list interface: each override passes on the
 * held view and item type, with the control name reduced to its property name. It uses the forms
 * without a server list, so server names come from the global options at every call.
 */
#include "options/propertyvaluelist.h"

void TwPropertyValueList::GetValueLabels(TwSequence& labels, const ZepString& name) const {
    TwGetPropertyValueLabels(labels, view_, itemType_, PropertyName(name));
}

void TwPropertyValueList::LabelForKey(ZepString& label, const ZepString& name, uint16_t key) const {
    TwGetPropertyValueLabel(label, view_, itemType_, PropertyName(name), key);
}

// Both special results, 0 for an unknown label and -1 for a property without descriptor, reach the
// caller unchanged.
int16_t TwPropertyValueList::KeyForLabel(const ZepString& name, const ZepString& label) const {
    return TwGetPropertyValueKey(view_, itemType_, PropertyName(name), label);
}

void TwPropertyValueList::TextForValue(ZepString& text, const ZepString& name,
                                       const ZepString& stored) const {
    TwGetPropertyValueText(text, view_, itemType_, PropertyName(name), stored);
}

void TwPropertyValueList::ValueForText(ZepString& stored, const ZepString& name,
                                       const ZepString& display) const {
    TwGetPropertyValueFromText(stored, view_, itemType_, PropertyName(name), display);
}
