/*
 * Turns one property value into display text by comparing its type with the known type instances
 * in turn. Optional values are unwrapped first; an empty value, or a type that no branch handles,
 * gives the empty string. The container name matters only for 16-bit numbers, where it picks the
 * item type whose descriptor supplies the label.
 */
#include <cstdio>

#include "datastore/twcursor.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twsequence.h"
#include "options/propertydescriptors.h"

namespace {

// The item type whose labels describe a container's properties.
const char16_t* ItemType(const ZepString& container) {
    return container.ToUtf8().find("Task") != std::string::npos ? u"Task" : u"Event";
}

ZepString DateText(const CalDate& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year(), d.Month(), d.Day());
    return ZepString::FromUtf8(text);
}

ZepString TimeText(const ClockTime& t) {
    char text[8];
    // The remainder keeps the hours to two digits so the text fits the buffer; 9 hours 5 minutes
    // give "09:05".
    std::snprintf(text, sizeof text, "%02d:%02d", t.Hours() % 100, t.Minutes());
    return ZepString::FromUtf8(text);
}

}  // namespace

ZepString TwFormatPropertyValue(const ZepString& container, const ZepString& property,
                                const TwAny& value) {
    const TwAny plain = value.UnwrapOptional();
    if (!plain.HasValue())
        return ZepString();
    const TwType* type = plain.GetType();
    if (type == TwUStringType::Instance() || type == TwSplitUStringType::Instance())
        return *static_cast<const ZepString*>(plain.GetValue());
    if (type == TwUInt16Type::Instance()) {
        const uint16_t n = *static_cast<const uint16_t*>(plain.GetValue());
        // A number whose property has no descriptor is shown in decimal.
        if (const TwPropertyDescriptor* d = TwFindPropertyDescriptor(ItemType(container), property))
            return d->GetLabel(n);
        return ZepString::FromUtf8(std::to_string(n));
    }
    if (type == TwDateTimeType::Instance()) {
        const auto* t = static_cast<const DateTime*>(plain.GetValue());
        return DateText(t->date) + u" / " + TimeText(t->time);
    }
    if (type == TwDateType::Instance())
        return DateText(*static_cast<const CalDate*>(plain.GetValue()));
    // The kind is tested first because the casts below hold only for sequences. Elements that are
    // not texts are left to the sequence type's own key text.
    if (type->GetKind() == kTwKindSequence) {
        const auto* sequenceType = static_cast<const TwSequenceType*>(type);
        const auto& list = *static_cast<const TwSequence*>(plain.GetValue());
        const TwType* element = sequenceType->GetElementType();
        if (element != TwUStringType::Instance() && element != TwSplitUStringType::Instance())
            return sequenceType->GetKeyText(list);
        // Texts are their own keys.
        ZepString joined;
        // The separator goes before each text but the first: A, B, C give "A, B, C", and an empty
        // list gives an empty text.
        for (size_t i = 0; i < list.GetLength(); ++i)
            joined = i == 0 ? list.At<ZepString>(i) : joined + u", " + list.At<ZepString>(i);
        return joined;
    }
    return ZepString();
}
