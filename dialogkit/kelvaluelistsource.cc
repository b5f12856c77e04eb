/*
 * Supplies the answers of a source that knows no values. Output arguments are emptied, not left
 * alone, so a caller's earlier content never passes for an answer.
 */
#include "dialogkit/kelvaluelistsource.h"

#include "objectmodel/twsequence.h"

ZepString KelValueListSource::TextQuery() const {
    return ZepString(u"1");
}

void KelValueListSource::GetValueLabels(TwSequence& labels, const ZepString&) const {
    labels.Clear();
}

void KelValueListSource::LabelForKey(ZepString& label, const ZepString&, uint16_t) const {
    label = ZepString();
}

// The result is signed, so -1 stays apart from the keys 0 to 32767.
int16_t KelValueListSource::KeyForLabel(const ZepString&, const ZepString&) const {
    return -1;
}

void KelValueListSource::TextForValue(ZepString& text, const ZepString&, const ZepString&) const {
    text = ZepString();
}

void KelValueListSource::ValueForText(ZepString& stored, const ZepString&, const ZepString&) const {
    stored = ZepString();
}

ZepString KelValueListSource::PropertyName(const ZepString& controlName) {
    return controlName.Token(0, u':');
}
