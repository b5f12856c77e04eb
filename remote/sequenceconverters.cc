/*
 * Copies lists of records element by element between TwSequence, the component model's sequence
 * handles and the object runtime's ZepSequence. Two templates do the handle conversions through an
 * element converter passed as a function pointer, and a third builds the runtime sequence from the
 * type's own construct and destruct operations. The macro at the end instantiates them once per
 * record type and so ties each record to its converters and descriptions.
 */
#include "remote/sequenceconverters.h"

#include <algorithm>

#include "remote/remotestructs.h"
#include "remote/zeptypes.h"

namespace {

template <class R, class Z>
void ListToZep(const TwSequence& list, ZepSequenceHandle& out, const ZepTypeRecord* element,
               void (*toZep)(const R&, Z&)) {
    // Every element is assigned below; null handles until then.
    ZepSequenceHandle result = pzep::SequenceNewZeroed(element, list.GetLength());
    // Walked from the last element to the first, each into the same position.
    for (size_t i = list.GetLength(); i-- > 0;)
        toZep(list.At<R>(i), *static_cast<Z*>(pzep::SequenceElement(result, i)));
    // The old sequence goes only after the new one is filled. From here the caller's handle owns
    // the result and must be released by the caller.
    pzep::SequenceRelease(out);
    out = result;
}

template <class R, class Z>
void ListFromZep(TwSequence& list, ZepSequenceHandle in, void (*fromZep)(R&, const Z&)) {
    size_t length = pzep::SequenceLength(in);
    if (list.IsEmpty()) {
        // The usual case: sized once rather than grown by one slot per element.
        list.SetLength(std::min(length, TwSequence::kMaxLength));
        for (size_t i = 0; i < list.GetLength(); ++i)
            fromZep(list.At<R>(i), *static_cast<const Z*>(pzep::SequenceElement(in, i)));
        return;
    }
    // With elements already present, each new one is inserted at its own index and pushes the old
    // ones back: [X] receiving A and B becomes [A, X], then [A, B, X].
    for (size_t i = 0; i < length; ++i) {
        void* element = list.InsertNew(i);
        if (!element)
            return;  // the list is full
        fromZep(*static_cast<R*>(element), *static_cast<const Z*>(pzep::SequenceElement(in, i)));
    }
}

// The unnamed pointer is a tag that selects the overload by record type; callers pass a typed null
// pointer, which is not read.
const ZepTypeInfo& DescriptionOf(const TwPropertyName*) {
    return *TwZepTypeOfPropertyName();
}
const ZepTypeInfo& DescriptionOf(const TwPropertyInfo*) {
    return *TwZepTypeOfPropertyInfo();
}
const ZepTypeInfo& DescriptionOf(const TwPropertyQuery*) {
    return *TwZepTypeOfPropertyQuery();
}
const ZepTypeInfo& DescriptionOf(const TwPropertyValue*) {
    return *TwZepTypeOfPropertyValue();
}
const ZepTypeInfo& DescriptionOf(const TwPropertySetUpdate*) {
    return *TwZepTypeOfPropertySetUpdate();
}

template <class R>
ZepSequence ListToPlatformSequence(const TwSequence& list, const ZepTypeInfo& type) {
    ZepSequence result(type, list.GetLength());
    for (size_t i = list.GetLength(); i-- > 0;) {
        void* element = result.ElementData(i);
        // The sequence was created with its elements in place, so each is destructed before a copy
        // of the record is constructed in the same storage.
        type.Destruct(element);
        type.Construct(element, list.Get(i));
    }
    return result;
}

}  // namespace

#define TW_LIST_CONVERTERS(R)                                                                  \
    void R##ListToPlatformAny(const TwSequence& list, ZepSequenceHandle& out) {                \
        ListToZep<R, Zep##R>(list, out, ZEP_##R##_getTypeInfo(), R##ToZep);                    \
    }                                                                                          \
    void R##ListFromPlatformAny(TwSequence& list, ZepSequenceHandle in) {                      \
        ListFromZep<R, Zep##R>(list, in, R##FromZep);                                          \
    }                                                                                          \
    ZepSequence R##ListToPlatformSequence(const TwSequence& list) {                            \
        return ListToPlatformSequence<R>(list, DescriptionOf(static_cast<const R*>(nullptr))); \
    }

TW_LIST_CONVERTERS(TwPropertyName)
TW_LIST_CONVERTERS(TwPropertyInfo)
TW_LIST_CONVERTERS(TwPropertyQuery)
TW_LIST_CONVERTERS(TwPropertyValue)
TW_LIST_CONVERTERS(TwPropertySetUpdate)
#undef TW_LIST_CONVERTERS
