/*
 * Presents a sequence's records as property sets without holding on to them: a request looks the
 * element up in the sequence and hands out that element's own adapter, made on demand. The
 * sequence keeps ownership of its records, hence the false passed to TwPropertySet::GetAdapter.
 * Once the sequence is gone the count is 0, and the index checks in GetPropertySet and
 * RemoveElement rely on that instead of testing sequence_.
 */
#include "objectmodel/propertysetlist.h"

#include <mutex>

#include "objectmodel/propertyset.h"
#include "objectmodel/twobjectclass.h"

namespace {

void RegisterReflectionOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        pobj::ReflectionRegisterClass(ZepString(u"TwPropertySetList"),
                                      {kZepIdIndexedList, kZepIdPropertySetList});
    });
}

ZepRef<ZepPropertySetFace> FaceOf(const ZepRef<TwPropertySet>& set) {
    return ZepRef<ZepPropertySetFace>(static_cast<ZepPropertySetFace*>(set.Get()));
}

}  // namespace

ZepRef<TwPropertySetList> TwPropertySetList::GetAdapter(TwSequence* sequence) {
    if (!sequence)
        return nullptr;
    if (TwSequenceAdapter* link = sequence->GetAdapterLink())
        return ZepRef<TwPropertySetList>(static_cast<TwPropertySetList*>(link));
    // The cast doubles as the test for record elements, so a list that gets built has a non-null
    // elementClass_.
    const auto* element = dynamic_cast<const TwObjectClass*>(sequence->GetElementType());
    if (!element)
        return nullptr;
    return ZepRef<TwPropertySetList>::Make(sequence, element);
}

TwPropertySetList::TwPropertySetList(TwSequence* sequence, const TwObjectClass* elementClass)
    : sequence_(sequence), elementClass_(elementClass) {
    RegisterReflectionOnce();
    sequence_->SetAdapterLink(this);
}

TwPropertySetList::~TwPropertySetList() {
    if (sequence_)
        sequence_->SetAdapterLink(nullptr);
}

ZepInterface* TwPropertySetList::QueryInterface(uint32_t id) {
    if (id != kZepIdIndexedList && id != kZepIdPropertySetList)
        return ZepObject::QueryInterface(id);
    // Both ids are answered with the same face, and the reference taken here is the caller's to
    // release.
    ZepIndexedListFace* face = this;
    face->Acquire();
    return face;
}

int32_t TwPropertySetList::GetCount() {
    return sequence_ ? static_cast<int32_t>(sequence_->GetLength()) : 0;
}

ZepRef<ZepInterface> TwPropertySetList::GetElement(int32_t index) {
    return GetPropertySet(index);
}

ZepRef<ZepPropertySetFace> TwPropertySetList::GetPropertySet(int32_t index) {
    if (index < 0 || index >= GetCount())
        return nullptr;
    TwObject* element = elementClass_->ToObject(sequence_->Get(static_cast<size_t>(index)));
    return FaceOf(TwPropertySet::GetAdapter(element, false));
}

ZepRef<ZepPropertySetFace> TwPropertySetList::InsertElement(int32_t index) {
    // An index equal to the count is allowed and appends: with 3 elements, 0 to 3 are valid.
    // sequence_ needs its own test here, because a gone sequence has count 0 and index 0 would
    // pass.
    if (!sequence_ || index < 0 || index > GetCount())
        return nullptr;
    void* value = sequence_->InsertNew(static_cast<size_t>(index));
    if (!value)
        return nullptr;  // the sequence is full
    return FaceOf(TwPropertySet::GetAdapter(elementClass_->ToObject(value), false));
}

void TwPropertySetList::RemoveElement(int32_t index) {
    if (index >= 0 && index < GetCount())
        sequence_->Remove(static_cast<size_t>(index));
}

void TwPropertySetList::RemoveAll() {
    if (sequence_)
        sequence_->Clear();
}
