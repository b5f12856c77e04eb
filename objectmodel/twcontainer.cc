/*
 * Answers which listed names have a value by reading them through the container's own GetValues,
 * then matching each valued entry back to its place in the list.
 */
#include "objectmodel/twcontainer.h"

#include "objectmodel/propertyrecords.h"

uint64_t TwContainer::GetShown(const TwObject* object, const TwSequence& names) {
    TwSequence values(TwPropertyValue::StaticClass());
    GetValues(object, &names, values);
    return TwShownIn(names, values);
}

uint64_t TwShownIn(const TwSequence& names, const TwSequence& values) {
    constexpr size_t kBits = 64;
    uint64_t shown = 0;
    for (size_t v = 0; v < values.GetLength(); ++v) {
        const auto& entry = values.At<TwPropertyValue>(v);
        if (!entry.Value.GetValue())
            continue;
        // Names past the 64th get no bit: shifting a 64-bit one by 64 or more is undefined.
        for (size_t i = 0; i < names.GetLength() && i < kBits; ++i) {
            const auto& name = names.At<TwPropertyName>(i);
            if (name.PropertyIndex >= 0 ? name.PropertyIndex == entry.PropertyIndex
                                        : name.PropertyName == entry.PropertyName)
                shown |= uint64_t{1} << i;
        }
    }
    return shown;
}
