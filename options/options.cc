/*
 * Describes the stored form of the process-wide options and carries out look-ups and edits on its
 * lists. Entries are found by Uid, searching from the end. New environments of either type pass
 * through AddEnvironment, which appends the entry first, fills it in place and takes it off again
 * if a requested dialog is not confirmed. Nothing here writes the options file, so a caller that
 * wants a change kept must call Save afterwards.
 */
#include "options/options.h"

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwOptions, u"TwOptions", TwOptions::kVersion)

namespace {

TwFolderDialogRunner gFolderDialog = nullptr;

// T needs a Uid member. Searching backwards makes the newest of several equal Uids win: with
// matches at 0 and 2, the entry at 2 is returned. The pointer leads into the list itself, so edits
// through it change the live options, and it must not be used once that entry is removed.
template <class T>
T* FindLastByUid(TwSequence& list, const ZepString& uid) {
    for (size_t i = list.GetLength(); i-- > 0;) {
        auto& entry = list.At<T>(i);
        if (entry.Uid == uid)
            return &entry;
    }
    return nullptr;
}

}  // namespace

void TwOptions::RegisterProperties(TwObjectClass& c) {
    using R = TwOptions;
    const TwPropertyRow rows[] = {
        {u"Environments", TW_OFFSET_OF(R, Environments), TwSequenceOf<TwEnvironmentOptions>},
        {u"Templates", TW_OFFSET_OF(R, Templates), TwTypeOf<TwTemplates>},
        {u"DefaultEnvironmentUid", TW_OFFSET_OF(R, DefaultEnvironmentUid), TwTypeOf<TwUStringType>},
        {u"ServiceName", TW_OFFSET_OF(R, ServiceName), TwTypeOf<TwUStringType>},
        {u"ScheduleFinish", TW_OFFSET_OF(R, ScheduleFinish), TwOptionalOf<TwDateTimeType>},
        {u"UsersBrowserConfig", TW_OFFSET_OF(R, UsersBrowserConfig),
         TwTypeOf<TwUsersBrowserConfig>},
        {u"WarnReminders", TW_OFFSET_OF(R, WarnReminders), TwTypeOf<TwBoolType>},
        {u"FirstWeekDay", TW_OFFSET_OF(R, FirstWeekDay), TwTypeOf<TwUInt16Type>},
        {u"WeekCountStart", TW_OFFSET_OF(R, WeekCountStart), TwTypeOf<TwUInt16Type>},
        {u"TimeZoneUid", TW_OFFSET_OF(R, TimeZoneUid), TwTypeOf<TwUStringType>},
        {u"CalendarServers", TW_OFFSET_OF(R, CalendarServers), TwSequenceOf<TwCalendarServerPath>},
        {u"DefaultEnvironment", TW_OFFSET_OF(R, DefaultEnvironment),
         TwTypeOf<TwEnvironmentOptions>},
    };
    TwAddPropertyRows(c, rows);
}

TwEnvironmentOptions* TwOptions::FindEnvironment(const ZepString& uid) {
    return FindLastByUid<TwEnvironmentOptions>(Environments, uid);
}

TwCalendarServerPath* TwOptions::FindCalendarServer(const ZepString& uid) {
    return FindLastByUid<TwCalendarServerPath>(CalendarServers, uid);
}

int TwOptions::RemoveCalendarServer(const ZepString& uid) {
    // Counting down keeps the indexes still to be visited valid after a removal. Counting up would
    // skip the neighbour that moves into the freed place, and duplicates could survive.
    for (size_t i = CalendarServers.GetLength(); i-- > 0;) {
        if (CalendarServers.At<TwCalendarServerPath>(i).Uid == uid)
            CalendarServers.Remove(i);
    }
    return 0;
}

TwEnvironmentOptions* TwOptions::AddEventEnvironment(bool dialog,
                                                     const std::optional<ZepString>& serverUid,
                                                     const std::optional<ZepString>& calendarUid) {
    return AddEnvironment(kTwEnvironmentEvent, dialog, serverUid, calendarUid);
}

TwEnvironmentOptions* TwOptions::AddTaskEnvironment(bool dialog,
                                                    const std::optional<ZepString>& serverUid,
                                                    const std::optional<ZepString>& calendarUid) {
    return AddEnvironment(kTwEnvironmentTask, dialog, serverUid, calendarUid);
}

TwEnvironmentOptions* TwOptions::AddEnvironment(const ZepString& type, bool dialog,
                                                const std::optional<ZepString>& serverUid,
                                                const std::optional<ZepString>& calendarUid) {
    const size_t index = Environments.GetLength();
    // The entry is already a member of the list while it is being filled, so the dialog works on
    // the live record and not on a copy.
    auto* environment = static_cast<TwEnvironmentOptions*>(Environments.InsertNew(index));
    if (!environment)
        return nullptr;  // the list is full
    environment->SetUp(type);
    // Searches only the style lists that the environment holds at this moment, hence the call
    // after SetUp.
    SelectDefaultStyles(*environment);
    // An absent argument leaves the field as SetUp made it.
    if (serverUid)
        environment->CalendarServerUid = *serverUid;
    if (calendarUid)
        environment->CalendarUid = *calendarUid;
    if (!dialog)
        return environment;
    // Only an answer of exactly 1 keeps the environment; no installed runner or any other answer
    // leads to the removal below.
    const bool confirmed =
        gFolderDialog &&
        gFolderDialog(*environment, *this, type == ZepString(kTwEnvironmentTask)) == 1;
    if (confirmed)
        return environment;
    // Removes whatever is last, so a dialog runner must not leave further environments appended
    // behind the new one. The environment pointer is dead after this.
    Environments.Remove(Environments.GetLength() - 1);
    return nullptr;
}

TwOptions& TwGetOptions() {
    return TwOptions::Get();
}

// Returning the previous runner lets a caller put it back after a temporary replacement.
TwFolderDialogRunner TwSetFolderDialogRunner(TwFolderDialogRunner runner) {
    TwFolderDialogRunner previous = gFolderDialog;
    gFolderDialog = runner;
    return previous;
}
