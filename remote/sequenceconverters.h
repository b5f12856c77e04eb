// Converters between this system's sequences of the query and update records and the
// component model's sequences of their structures. To the component model the result replaces
// `out` (released first); from it the new elements are inserted, in order, before any the list
// already holds, each with its cached property index at -1. The ...ToPlatformSequence builders
// answer the object runtime's sequence of copies of the records (cached indexes included),
// labelled with the records' object-runtime descriptions.
//
//   ZepSequenceHandle z = nullptr;
//   TwPropertyValueListToPlatformAny(values, z);
//   TwSequence back(TwPropertyValue::StaticClass());
//   TwPropertyValueListFromPlatformAny(back, z);
//   pzep::SequenceRelease(z);
#pragma once

#include "objectmodel/twsequence.h"
#include "platform/obj/zepsequence.h"
#include "platform/zep/zepvalues.h"

#define TW_LIST_CONVERTERS(R)                                                  \
    void R##ListToPlatformAny(const TwSequence& list, ZepSequenceHandle& out); \
    void R##ListFromPlatformAny(TwSequence& list, ZepSequenceHandle in);       \
    ZepSequence R##ListToPlatformSequence(const TwSequence& list);

TW_LIST_CONVERTERS(TwPropertyName)
TW_LIST_CONVERTERS(TwPropertyInfo)
TW_LIST_CONVERTERS(TwPropertyQuery)
TW_LIST_CONVERTERS(TwPropertyValue)
TW_LIST_CONVERTERS(TwPropertySetUpdate)
#undef TW_LIST_CONVERTERS
