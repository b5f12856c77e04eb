#include "objectmodel/classdescriptions.h"

#include <atomic>

namespace {

std::atomic<TwClassDescriptions*>& Installed() {
    static std::atomic<TwClassDescriptions*> installed{nullptr};
    return installed;
}

}  // namespace

TW_DEFINE_RECORD_CLASS(TwStoredPropertyInfo, u"TwStoredPropertyInfo", 0)

void TwStoredPropertyInfo::RegisterProperties(TwObjectClass& c) {
    c.AddProperty(u"TypeName", TW_OFFSET_OF(TwStoredPropertyInfo, TypeName),
                  TwUStringType::Instance());
    c.AddProperty(u"Flags", TW_OFFSET_OF(TwStoredPropertyInfo, Flags), TwUInt16Type::Instance());
    c.AddProperty(u"PropertyName", TW_OFFSET_OF(TwStoredPropertyInfo, PropertyName),
                  TwUStringType::Instance());
}

TwClassDescriptions* TwClassDescriptions::Get() {
    return Installed().load();
}

void TwClassDescriptions::Install(TwClassDescriptions* descriptions) {
    Installed().store(descriptions);
}
