// The item records as they come from calendar files, the handheld conduit's files and remote
// peers: events and tasks with nested participants, reminders and rules, resources with their
// rights and scrambled password, and every smaller record. The first byte chooses the class
// (its value modulo the number of classes) and, by its top bit, the form: set the changes form
// (ReadChanges), clear the full form (ReadFrom); the rest is the stream. Reading must end in a
// record or a reported failure, never a crash or a hang; a record that was read whole must
// write back and read again to an equal record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "objectmodel/items/event.h"
#include "objectmodel/items/groupstemplates.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/syncrecords.h"
#include "objectmodel/items/task.h"
#include "objectmodel/items/tests/itemtestsetup.h"
#include "platform/base/memorystream.h"

namespace {

using ClassGetter = const TwObjectClass* (*)();

const ClassGetter kClasses[] = {
    TwEvent::StaticClass,          TwTask::StaticClass,
    TwResource::StaticClass,       TwClientResource::StaticClass,
    TwScheduleItem::StaticClass,   TwParticipant::StaticClass,
    TwReminder::StaticClass,       TwPropertySetReference::StaticClass,
    TwAttachment::StaticClass,     TwLink::StaticClass,
    TwReference::StaticClass,      TwGroup::StaticClass,
    TwTemplate::StaticClass,       TwAccessRights::StaticClass,
    TwTimeModifier::StaticClass,   TwSyncCategoryMapping::StaticClass,
    TwSyncHHCategory::StaticClass, TwSyncPilotInfo::StaticClass,
    TwSyncMetaInfo::StaticClass,   TwSyncPrefs::StaticClass,
};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

// A value made by its class, destroyed at the end of the scope.
class Made {
  public:
    explicit Made(const TwObjectClass* c) : cls_(c), value_(c->CreateValue()) {}
    ~Made() { cls_->DestroyValue(value_); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    TwObject& operator*() const { return *cls_->ToObject(value_); }

  private:
    const TwObjectClass* cls_;
    void* value_;
};

bool Read(TwObject& object, bool changes, std::span<const uint8_t> bytes) {
    MemoryStream in(bytes);
    in.SetVersion(5050);
    return changes ? object.ReadChanges(in) : object.ReadFrom(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    itemtests::RegisterAll();
    const TwObjectClass* cls = kClasses[(data[0] & 0x7F) % kClassCount]();
    const bool changes = (data[0] & 0x80) != 0;

    Made record(cls);
    if (!Read(*record, changes, std::span<const uint8_t>(data + 1, size - 1)))
        return 0;

    MemoryStream out;
    out.SetVersion(5050);
    Made reference(cls);
    const bool written = changes ? (*record).WriteChanges(*reference, out) : (*record).WriteTo(out);
    if (!written)
        return 0;  // a text that grew past the 16-bit count when written back
    Made copy(cls);
    if (!Read(*copy, changes, out.Bytes()) || !(*copy).Equals(*record))
        std::abort();
    return 0;
}
