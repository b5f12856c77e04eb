/*
 * Registers the properties by which a class description is itself stored as a record, and builds
 * the text key that tells one version of a class from another.
 */
#include "objectmodel/storedclassinfo.h"

#include <string>
#include <utility>

#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwStoredClassInfo, u"TwStoredClassInfo", 0)

void TwStoredClassInfo::RegisterProperties(TwObjectClass& c) {
    TwContainerObject::RegisterProperties(c);
    c.AddProperty(u"Properties", TW_OFFSET_OF(TwStoredClassInfo, Properties),
                  TwStoredPropertyInfo::StaticClass()->GetSequenceType());
    c.AddProperty(u"Version", TW_OFFSET_OF(TwStoredClassInfo, Version), TwUInt32Type::Instance());
    c.AddProperty(u"ClassName", TW_OFFSET_OF(TwStoredClassInfo, ClassName),
                  TwUStringType::Instance());
}

TW_DEFINE_RECORD_CLASS(TwVersionClass, u"TwVersionClass", 0)

void TwVersionClass::RegisterProperties(TwObjectClass& c) {
    // The class derives from TwObject directly, so no container properties are registered ahead of
    // its own.
    c.AddProperty(u"Version", TW_OFFSET_OF(TwVersionClass, Version), TwUInt32Type::Instance());
}

ZepString TwStoredClassKey(const ZepString& className, uint32_t version) {
    std::u16string key(className.View());
    key += u':';
    // Decimal digits are ASCII, so each widens unchanged to one UTF-16 unit; version 0 gives
    // "TwVersionClass:0".
    for (char digit : std::to_string(version))
        key += static_cast<char16_t>(digit);
    return ZepString(std::move(key));
}
