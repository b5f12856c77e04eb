/*
 * Translates between a record's typed members and platform values: the object's class turns a name
 * into an index, and the property's type converts the value found there. Changes reach listeners
 * by two routes that meet in AssignAndReport. A single set passes the live object as the target,
 * while a bulk set first writes to the object silently and then passes the snapshot as the target,
 * with the object's present values as the new ones. Object and adapter point at each other, so
 * code that runs after a listener has to look at object_ again.
 */
#include "objectmodel/propertyset.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "objectmodel/twany.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twsequence.h"

namespace {

bool IsRecordKind(const TwType* type) {
    return type->GetKind() == kTwKindRecordClass || type->GetKind() == kTwKindGenericClass;
}

// The flag is shared by all constructions: the first adapter registers the class, and adapters
// being made on other threads at that moment wait until it is done.
void RegisterReflectionOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        pobj::ReflectionRegisterClass(
            ZepString(u"TwPropertySet"),
            {kZepIdPropertySet, kZepIdPropertySetInfo, kZepIdBulkPropertySet});
    });
}

// A value of exactly the property's type made from a platform value; empty when the type
// makes none (records) or makes something else.
TwAny MakeValue(const TwProperty& property, const ZepAny& value) {
    TwAny made;
    property.type->FromPlatformAny(made, value);
    if (made.GetType() != property.type)
        return TwAny();
    return made;
}

}  // namespace

ZepProperty TwDescribeProperty(const TwObjectClass& cls, int32_t index) {
    const TwProperty& property = cls.GetPropertyAt(static_cast<size_t>(index));
    ZepProperty out;
    out.Name = property.name;
    // The handle is the property's index in its class, the same number that change events carry in
    // PropertyHandle.
    out.Handle = index;
    out.Type = property.type->GetReflection();
    out.Attributes = kZepPropertyBound;
    const TwType* type = property.type;
    // The optional is unwrapped before the sequence, so an optional sequence of records gets both
    // the maybe-void and the object flag. A sequence of optional records gets no object flag.
    if (type->GetKind() == kTwKindOptional) {
        out.Attributes |= kZepPropertyMaybeVoid;
        type = static_cast<const TwOptionalType*>(type)->GetElementType();
    }
    if (type->GetKind() == kTwKindSequence)
        type = static_cast<const TwSequenceType*>(type)->GetElementType();
    if (IsRecordKind(type))
        out.Attributes |= kZepPropertyObject;
    return out;
}

extern "C" int TwCompareProperty(const void* a, const void* b) {
    const int c =
        static_cast<const ZepProperty*>(a)->Name.Compare(static_cast<const ZepProperty*>(b)->Name);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ownsObject takes effect when a new adapter is made; an existing adapter keeps the ownership it
// was built with.
ZepRef<TwPropertySet> TwPropertySet::GetAdapter(TwObject* object, bool ownsObject) {
    if (!object)
        return nullptr;
    // The cast is unchecked, so whatever sets an object's adapter link has to be a TwPropertySet.
    if (TwObjectAdapter* link = object->GetAdapterLink())
        return ZepRef<TwPropertySet>(static_cast<TwPropertySet*>(link));
    return ZepRef<TwPropertySet>::Make(object, ownsObject);
}

TwPropertySet::TwPropertySet(TwObject* object, bool ownsObject)
    : object_(object), ownsObject_(ownsObject) {
    RegisterReflectionOnce();
    if (object_)
        object_->SetAdapterLink(this);
}

TwPropertySet::~TwPropertySet() {
    DestroySnapshot();
    if (object_) {
        // The link is cleared before an owned object is destroyed, so that its destruction finds
        // no way back into this half-destroyed adapter.
        object_->SetAdapterLink(nullptr);
        if (ownsObject_) {
            const TwObjectClass* cls = object_->GetClass();
            cls->DestroyValue(cls->ToValue(object_));
        }
    }
}

void TwPropertySet::DestroySnapshot() {
    if (!snapshot_)
        return;
    const TwObjectClass* cls = snapshot_->GetClass();
    // The member is already null when the copy is destroyed, so it does not point at a dead object
    // in the meantime.
    cls->DestroyValue(cls->ToValue(std::exchange(snapshot_, nullptr)));
}

ZepInterface* TwPropertySet::QueryInterface(uint32_t id) {
    // Each face is a separate base with its own address, so the cast has to name the one that was
    // asked for. The reference acquired at the end belongs to the caller.
    ZepInterface* face = nullptr;
    switch (id) {
        case kZepIdPropertySet:
            face = static_cast<ZepPropertySetFace*>(this);
            break;
        case kZepIdPropertySetInfo:
            face = static_cast<ZepPropertySetInfoFace*>(this);
            break;
        case kZepIdBulkPropertySet:
            face = static_cast<ZepBulkPropertySetFace*>(this);
            break;
        default:
            return ZepObject::QueryInterface(id);
    }
    face->Acquire();
    return face;
}

ZepRef<ZepPropertySetInfoFace> TwPropertySet::GetPropertySetInfo() {
    return ZepRef<ZepPropertySetInfoFace>(this);
}

ZepAny TwPropertySet::GetPropertyValue(const ZepString& name) {
    ZepAny out;
    if (!object_)
        return out;
    const int32_t index = object_->GetClass()->FindProperty(name);
    if (index < 0)
        return out;
    object_->GetClass()
        ->GetPropertyAt(static_cast<size_t>(index))
        .type->ToPlatformAny(out, object_->GetPropertyAddressAt(index));
    return out;
}

void TwPropertySet::SetPropertyValue(const ZepString& name, const ZepAny& value) {
    if (!object_)
        return;
    const int32_t index = object_->GetClass()->FindProperty(name);
    if (index < 0)
        return;
    const TwProperty& property = object_->GetClass()->GetPropertyAt(static_cast<size_t>(index));
    const TwAny made = MakeValue(property, value);
    if (made.GetType() != property.type)
        return;  // nothing the property could hold (records, values of another type)
    ZepRef<TwPropertySet> keep(this);  // a listener may drop the last reference
    AssignAndReport(*object_, index, made.GetValue());
}

// The value may lie in another object of the same class: EndChanges passes the live object's
// member as the value and the snapshot as the target, which brings the snapshot up to date one
// property at a time.
void TwPropertySet::AssignAndReport(TwObject& target, int32_t index, const void* value) {
    const TwType* type = target.GetClass()->GetPropertyAt(static_cast<size_t>(index)).type;
    void* member = target.GetPropertyAddressAt(index);
    if (type->Equals(member, value))
        return;
    if (listeners_.IsEmpty()) {
        type->Copy(value, member);  // no one to tell
        return;
    }
    ZepPropertyChangeEvent event;
    event.PropertyName = target.GetClass()->GetPropertyAt(static_cast<size_t>(index)).name;
    event.PropertyHandle = index;
    // The old value has to be read before Copy overwrites the member, and listeners are told after
    // it so that they find the new value in place. Nothing of the adapter or target is used after
    // Notify, since a listener may destroy the object.
    type->ToPlatformAny(event.OldValue, member);
    type->ToPlatformAny(event.NewValue, value);
    type->Copy(value, member);
    listeners_.Notify(event);
}

void TwPropertySet::AddPropertyChangeListener(const ZepString& name,
                                              ZepPropertyChangeListener* listener) {
    listeners_.Add(name, listener);
}

void TwPropertySet::RemovePropertyChangeListener(const ZepString& name,
                                                 ZepPropertyChangeListener* listener) {
    listeners_.Remove(name, listener);
}

ZepSequence TwPropertySet::GetProperties() {
    std::vector<ZepProperty> all;
    if (object_) {
        const TwObjectClass* cls = object_->GetClass();
        for (size_t i = 0; i < cls->GetPropertyCount(); ++i)
            all.push_back(TwDescribeProperty(*cls, static_cast<int32_t>(i)));
    }
    // Properties with equal names stay in index order because the sort is stable. A position in
    // the sorted result is not a property index; Handle still holds that.
    std::stable_sort(all.begin(), all.end(), [](const ZepProperty& a, const ZepProperty& b) {
        return TwCompareProperty(&a, &b) < 0;
    });
    ZepSequence out(ZepPropertyTypeInfo(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        out.At<ZepProperty>(i) = std::move(all[i]);
    return out;
}

ZepProperty TwPropertySet::GetPropertyByName(const ZepString& name) {
    if (!object_)
        return ZepProperty();
    const int32_t index = object_->GetClass()->FindProperty(name);
    return index < 0 ? ZepProperty() : TwDescribeProperty(*object_->GetClass(), index);
}

ZepSequence TwPropertySet::GetPropertyValues() {
    if (!object_)
        return ZepSequence(ZepPropertyValueTypeInfo());
    const TwObjectClass* cls = object_->GetClass();
    ZepSequence out(ZepPropertyValueTypeInfo(), cls->GetPropertyCount());
    for (size_t i = cls->GetPropertyCount(); i-- > 0;) {
        auto& entry = out.At<ZepPropertyValue>(i);
        // Fills just the description part of the entry; Value comes from the conversion below.
        static_cast<ZepProperty&>(entry) = TwDescribeProperty(*cls, static_cast<int32_t>(i));
        cls->GetPropertyAt(i).type->ToPlatformAny(
            entry.Value, object_->GetPropertyAddressAt(static_cast<int32_t>(i)));
    }
    return out;
}

void TwPropertySet::SetPropertyValues(const ZepSequence& values) {
    // The elements are read as ZepPropertyValue below, so a sequence of another element type is
    // refused before a snapshot is taken.
    if (&values.ElementType() != &ZepPropertyValueTypeInfo())
        return;
    ZepRef<TwPropertySet> keep(this);
    BeginChanges();
    if (!object_)
        return;
    const TwObjectClass* cls = object_->GetClass();
    // Going backwards lets the first of several entries with the same name win: for Title=A,
    // Title=B the loop writes B and then A, and EndChanges compares just A with the snapshot.
    for (size_t i = values.Length(); i-- > 0;) {
        const auto& entry = values.At<ZepPropertyValue>(i);
        const int32_t index = cls->FindProperty(entry.Name);
        if (index < 0)
            continue;
        const TwProperty& property = cls->GetPropertyAt(static_cast<size_t>(index));
        const TwAny made = MakeValue(property, entry.Value);
        if (made.GetType() == property.type)
            property.type->Copy(made.GetValue(), object_->GetPropertyAddressAt(index));
    }
    EndChanges();
}

// Pairs do not nest, because an existing snapshot is replaced. SetPropertyValues calls this too,
// so changes made between an outer BeginChanges and such a call are already in the new copy and
// are not reported.
void TwPropertySet::BeginChanges() {
    if (!object_)
        return;
    DestroySnapshot();
    snapshot_ = object_->Clone();
}

// The snapshot is kept afterwards. AssignAndReport has copied each difference into it, so a second
// call with no change in between reports nothing.
void TwPropertySet::EndChanges() {
    if (!object_ || !snapshot_)
        return;
    ZepRef<TwPropertySet> keep(this);
    const size_t count = object_->GetClass()->GetPropertyCount();
    for (size_t i = count; i-- > 0;) {
        // A listener may have destroyed the object (or replaced the snapshot).
        if (!object_ || !snapshot_)
            return;
        // The snapshot is looked up again on each pass: a listener that calls SetPropertyValues
        // puts a new one in its place, and the remaining properties are then compared with that.
        AssignAndReport(*snapshot_, static_cast<int32_t>(i),
                        object_->GetPropertyAddressAt(static_cast<int32_t>(i)));
    }
}
