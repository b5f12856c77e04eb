/*
 * Describes the name, value, query and update records to their object classes and implements the
 * list helpers that work on them. Registration ties each property name to a member's offset and
 * type. The helpers cast list elements to TwPropertyName or TwPropertyValue without a check, so
 * the caller must pass a list of a fitting record. Lookups and removal walk from the end, so among
 * entries with the same name the last one counts.
 */
#include "objectmodel/propertyrecords.h"

#include <algorithm>

TW_DEFINE_RECORD_CLASS(TwPropertyName, u"TwPropertyName", 0)
TW_DEFINE_RECORD_CLASS(TwPropertyValue, u"TwPropertyValue", 0)
TW_DEFINE_RECORD_CLASS(TwPropertyQuery, u"TwPropertyQuery", 0)
TW_DEFINE_RECORD_CLASS(TwPropertySetQuery, u"TwPropertySetQuery", 0)
TW_DEFINE_RECORD_CLASS(TwPropertySetUpdate, u"TwPropertySetUpdate", 0)
TW_DEFINE_RECORD_CLASS(TwPropertyInfo, u"TwPropertyInfo", 0)

void TwPropertyName::RegisterProperties(TwObjectClass& c) {
    // A handful of names recur in every list of names and values a peer or the store reads.
    c.SetRepeatedText(c.AddProperty(u"PropertyName", TW_OFFSET_OF(TwPropertyName, PropertyName),
                                    TwUStringType::Instance()));
}

void TwPropertyValue::RegisterProperties(TwObjectClass& c) {
    // Puts the inherited name into this class too, with its repeated-text mark. PropertyIndex is
    // registered nowhere, so it stays a cache outside the properties.
    TwPropertyName::RegisterProperties(c);
    c.AddProperty(u"Value", TW_OFFSET_OF(TwPropertyValue, Value), TwAnyType::Instance());
}

void TwPropertyQuery::RegisterProperties(TwObjectClass& c) {
    TwPropertyName::RegisterProperties(c);
    c.AddProperty(u"Operator", TW_OFFSET_OF(TwPropertyQuery, Operator), TwUInt16Type::Instance());
    c.AddProperty(u"Value", TW_OFFSET_OF(TwPropertyQuery, Value), TwAnyType::Instance());
}

void TwPropertySetQuery::RegisterProperties(TwObjectClass& c) {
    c.AddProperty(u"Type", TW_OFFSET_OF(TwPropertySetQuery, Type), TwUInt16Type::Instance());
    c.AddProperty(u"Query", TW_OFFSET_OF(TwPropertySetQuery, Query),
                  TwPropertyQuery::StaticClass()->GetSequenceType());
}

void TwPropertySetUpdate::RegisterProperties(TwObjectClass& c) {
    c.AddProperty(u"Uid", TW_OFFSET_OF(TwPropertySetUpdate, Uid), TwUStringType::Instance());
    c.AddProperty(u"Values", TW_OFFSET_OF(TwPropertySetUpdate, Values),
                  TwPropertyValue::StaticClass()->GetSequenceType());
    c.AddProperty(u"Type", TW_OFFSET_OF(TwPropertySetUpdate, Type), TwUInt16Type::Instance());
}

// Registers PropertyName itself because this record derives from TwObject; a list of these must
// not go to helpers that cast to TwPropertyName.
void TwPropertyInfo::RegisterProperties(TwObjectClass& c) {
    c.AddProperty(u"PropertyName", TW_OFFSET_OF(TwPropertyInfo, PropertyName),
                  TwUStringType::Instance());
    c.AddProperty(u"Type", TW_OFFSET_OF(TwPropertyInfo, Type), TwUStringType::Instance());
    c.AddProperty(u"Flags", TW_OFFSET_OF(TwPropertyInfo, Flags), TwUInt16Type::Instance());
    c.AddProperty(u"Default", TW_OFFSET_OF(TwPropertyInfo, Default), TwAnyType::Instance());
}

bool TwPropertyName::ListContains(const TwSequence& list, const ZepString& name) {
    // The test comes before the decrement, so an unsigned i is safe: length 3 visits 2, 1, 0 and
    // length 0 visits nothing.
    for (size_t i = list.GetLength(); i-- > 0;) {
        if (static_cast<const TwPropertyName*>(list.Get(i))->PropertyName == name)
            return true;
    }
    return false;
}

void TwPropertyName::ResetIndexes(TwSequence& list) {
    for (size_t i = list.GetLength(); i-- > 0;)
        static_cast<TwPropertyName*>(list.Get(i))->PropertyIndex = -1;
}

// Does not look for an existing entry: adding a name twice keeps both, and the newer one hides the
// older from lookups.
void TwAddPropertyValue(TwSequence& values, const ZepString& name, const TwAny& value) {
    auto* entry = static_cast<TwPropertyValue*>(values.InsertNew(values.GetLength()));
    // A full list drops the value silently; only the unchanged length shows it.
    if (!entry)
        return;
    entry->PropertyName = name;
    entry->Value = value;
}

void TwRemovePropertyValue(TwSequence& values, const ZepString& name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        if (static_cast<const TwPropertyValue*>(values.Get(i))->PropertyName == name) {
            // One entry goes per call: removing A from A, B, A leaves A, B, and a lookup then
            // finds the first A.
            values.Remove(i);
            return;
        }
    }
}

// The result points into the entry itself, so writing through it changes the list; it must not be
// used after that entry is removed.
TwAny* TwFindPropertyValue(TwSequence& values, const ZepString& name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto* entry = static_cast<TwPropertyValue*>(values.Get(i));
        if (entry->PropertyName == name)
            return &entry->Value;
    }
    return nullptr;
}

// Needs resolved indexes: passing -1 yields the last unresolved entry, not null.
TwAny* TwFindPropertyValueAt(TwSequence& values, int32_t index) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto* entry = static_cast<TwPropertyValue*>(values.Get(i));
        if (entry->PropertyIndex == index)
            return &entry->Value;
    }
    return nullptr;
}

extern "C" int TwCompareFirstString(const void* a, const void* b) {
    const auto* x = *static_cast<const TwPropertyName* const*>(a);
    const auto* y = *static_cast<const TwPropertyName* const*>(b);
    const int c = x->PropertyName.Compare(y->PropertyName);
    // Reduces any result to its sign: 7 gives 1 - 0 = 1, -7 gives 0 - 1 = -1.
    return (c > 0) - (c < 0);
}

void TwSortByFirstString(std::vector<const TwPropertyName*>& entries) {
    // Stable, so entries with equal names keep their relative order. Only the pointers move, not
    // the records.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TwPropertyName* a, const TwPropertyName* b) {
                         return TwCompareFirstString(&a, &b) < 0;
                     });
}
