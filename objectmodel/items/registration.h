// Registration of the item record classes: the small records, the schedule items, users,
// resources and rights, and the synchronisation records. Each deliverable's registrar calls
// this after TwRegisterBaseTypes, TwRegisterRecordClasses and the registration of the
// recurrence classes (events hold TwRecurrency records), before anything looks one of these
// classes up by name; calling it again does nothing.
#pragma once

// Registers, in this order: TwPropertySetReference, TwParticipant, TwAttachment, TwLink,
// TwReminder, TwReference, TwGroup, TwTemplate; TwScheduleItem, TwEvent, TwTask;
// TwAccessRights, TwTimeModifier, TwResource, TwClientResource; TwSyncCategoryMapping,
// TwSyncHHCategory, TwSyncPilotInfo, TwSyncMetaInfo, TwSyncPrefs.
void TwRegisterItemClasses();
