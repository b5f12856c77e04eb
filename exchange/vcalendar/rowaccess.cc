/*
 * Looks a property up by name in a row's class and hands back a typed pointer into the row itself,
 * so writing through it changes the row. One shared lookup yields the descriptor and the index;
 * each accessor checks the type before it casts the raw address.
 */
#include "exchange/vcalendar/rowaccess.h"

namespace {

const TwProperty* Find(TwObject& row, const ZepString& name, int32_t& index) {
    const TwObjectClass* cls = row.GetClass();
    index = cls ? cls->FindProperty(name) : -1;
    return index >= 0 ? &cls->GetPropertyAt(static_cast<size_t>(index)) : nullptr;
}

}  // namespace

TwSequence* TwRowSequence(TwObject& row, const ZepString& name) {
    int32_t index = -1;
    const TwProperty* p = Find(row, name, index);
    // Type names carry their kind as a prefix, so "[]" accepts a sequence of whatever element
    // type.
    if (!p || !p->type->GetName().StartsWith(u"[]"))
        return nullptr;
    return static_cast<TwSequence*>(row.GetPropertyAddressAt(index));
}

TwOptional* TwRowOptional(TwObject& row, const ZepString& name) {
    int32_t index = -1;
    const TwProperty* p = Find(row, name, index);
    if (!p || !p->type->GetName().StartsWith(u"?"))
        return nullptr;
    return static_cast<TwOptional*>(row.GetPropertyAddressAt(index));
}

ZepString* TwRowText(TwObject& row, const ZepString& name) {
    int32_t index = -1;
    const TwProperty* p = Find(row, name, index);
    if (!p || (p->type != TwUStringType::Instance() && p->type != TwSplitUStringType::Instance()))
        return nullptr;
    return static_cast<ZepString*>(row.GetPropertyAddressAt(index));
}
