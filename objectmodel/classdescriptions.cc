/*
 * Holds the process's one installed set of class descriptions and a generation count, and lets a
 * thread shut itself off from the set. Get checks the thread's own refusal count before it loads
 * the shared pointer, so a Refusal affects no other thread.
 */
#include "objectmodel/classdescriptions.h"

#include <atomic>

namespace {

std::atomic<TwClassDescriptions*>& Installed() {
    static std::atomic<TwClassDescriptions*> installed{nullptr};
    return installed;
}

std::atomic<uint32_t>& CurrentGeneration() {
    static std::atomic<uint32_t> generation{0};
    return generation;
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

namespace {

// A count and not a flag, so that Refusals can nest: Get answers again only after the last one on
// the thread is gone.
thread_local int refusals = 0;
thread_local bool asked = false;

}  // namespace

TwClassDescriptions::Refusal::Refusal() {
    ++refusals;
    asked = false;
}

TwClassDescriptions::Refusal::~Refusal() {
    --refusals;
}

bool TwClassDescriptions::Refusal::Asked() const {
    return asked;
}

TwClassDescriptions* TwClassDescriptions::Get() {
    if (refusals > 0) {
        asked = true;
        return nullptr;
    }
    return Installed().load();
}

void TwClassDescriptions::Install(TwClassDescriptions* descriptions) {
    // The pointer is stored before the count rises, so a thread that sees the new generation also
    // finds the new set.
    Installed().store(descriptions);
    CurrentGeneration().fetch_add(1);
}

uint32_t TwClassDescriptions::Generation() {
    return CurrentGeneration().load();
}
