/*
 * Makes the descriptors of all item record classes by calling StaticClass on each, for its side
 * effect alone; the returned pointers are dropped. A later call finds the descriptors made and
 * changes nothing.
 */
#include "objectmodel/items/registration.h"

#include "objectmodel/items/event.h"
#include "objectmodel/items/groupstemplates.h"
#include "objectmodel/items/itemparts.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/scheduleitem.h"
#include "objectmodel/items/syncrecords.h"
#include "objectmodel/items/task.h"

void TwRegisterItemClasses() {
    // Each StaticClass() makes its descriptor once, which registers it, and fills its table.
    TwPropertySetReference::StaticClass();
    TwParticipant::StaticClass();
    TwAttachment::StaticClass();
    TwLink::StaticClass();
    TwReminder::StaticClass();
    TwReference::StaticClass();
    TwGroup::StaticClass();
    TwTemplate::StaticClass();

    TwScheduleItem::StaticClass();
    // Filling this table looks up "TwRecurrency" by name, which is why the recurrence classes have
    // to be registered before this function runs.
    TwEvent::StaticClass();
    TwTask::StaticClass();

    // TwResource's table also asks for these two descriptors through TwTypeOf and TwSequenceOf.
    TwAccessRights::StaticClass();
    TwTimeModifier::StaticClass();
    TwResource::StaticClass();
    TwClientResource::StaticClass();

    TwSyncCategoryMapping::StaticClass();
    TwSyncHHCategory::StaticClass();
    TwSyncPilotInfo::StaticClass();
    TwSyncMetaInfo::StaticClass();
    TwSyncPrefs::StaticClass();
}
