/*
 * Carries one synchronisation, or one pass through the configuration dialog, from start to end and
 * turns failures into log lines or return codes. Both entry points register the types and set up
 * the service manager guard before they build a session. A synchronisation handles the preferences
 * first, because they decide which databases follow and whether the stored schedule files still
 * count. Failures inside the steps travel as exceptions to the one try block of the entry point.
 */
#include "conduit/conduitrun.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "conduit/addressdatabase.h"
#include "conduit/conduitexceptions.h"
#include "conduit/conduitlog.h"
#include "conduit/imagefiles.h"
#include "conduit/prefsdatabase.h"
#include "conduit/registration.h"
#include "conduit/scheduledatabase.h"
#include "conduit/serviceconnection.h"
#include "objectmodel/classregistry.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "platform/zep/zepexception.h"
#include "remote/remoteregistration.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScheduleFiles[] = {"DatebookDB.bac", "DatebookDB.cat", "ToDoDB.bac",
                                          "ToDoDB.cat"};

// Ends every entry point the same way: no service manager left for the next one.
struct ServiceManagerReset {
    ~ServiceManagerReset() { pobj::SetGlobalServiceManager(nullptr); }
};

std::unique_ptr<TwClassRegistry> OpenClassRegistry(const fs::path& directory) {
    return std::make_unique<TwClassRegistry>(
        ZepString::FromUtf8((directory / "format.cal").string()));
}

// A changed calendar-server entry or calendar makes the images of the last run meaningless:
// every server item is new to the next pass.
void CheckPreviousPreferences(const fs::path& directory, const TwSyncPrefs& inUse) {
    const fs::path old = directory / "OldPrefs.bak";
    TwSyncPrefs previous;
    // Files are removed only when an older copy exists and reads; on a first run there is nothing
    // to compare with, and the images stay.
    if (fs::exists(old) && ReadPrefsFrom(old, previous) &&
        (previous.ServerPathUid != inUse.ServerPathUid ||
         previous.CalendarUid != inUse.CalendarUid)) {
        // With an error code, remove does not throw, and a file that is already absent is no
        // error. A file that cannot be removed does not stop the run.
        std::error_code ec;
        for (const char* name : kScheduleFiles)
            fs::remove(directory / name, ec);
    }
    // Written after the comparison, since it replaces the very file the comparison reads; the next
    // run then compares against this run's preferences.
    if (!WritePrefsTo(old, inUse))
        LogEntry("OldPrefs.bak could not be written.", kLogPlainText);
}

bool CategoryMapChanged(PrefsDatabase& prefs, const TwSyncPrefs& inUse) {
    // Stands in for the last map when there is no backup image: a map with entries then counts as
    // changed, an empty one does not.
    const TwSequence none(TwSyncCategoryMapping::StaticClass());
    const TwSequence* last = &none;
    if (!prefs.BackupImages().empty())
        last = &static_cast<const TwSyncPrefs&>(*prefs.BackupImages().front()).TodoCategoryMap;
    return !inUse.TodoCategoryMap.Equals(*last);
}

void SynchroniseAll(SyncSession& session) {
    PrefsDatabase prefs;
    prefs.Synchronise(session);
    // Points to an item that prefs owns, so prefs has to outlive every use of it below.
    TwSyncPrefs* inUse = prefs.Preferences();
    if (!inUse)
        throw TwPilotNotConfiguredException{};
    // Has to run before the date book and to-do passes, because it may delete the backup and
    // category files kept for them.
    CheckPreviousPreferences(session.Directory(), *inUse);
    session.SetPreferences(inUse);
    const bool mapChanged = CategoryMapChanged(prefs, *inUse);

    if (inUse->SyncEvents) {
        DatebookDatabase datebook(0, inUse->CalendarUid);
        datebook.Synchronise(session);
    }
    if (inUse->SyncAddressBook) {
        AddressDatabase addresses(0);
        addresses.Synchronise(session);
    }
    if (inUse->SyncTasks) {
        {
            // The database gets the address of the map inside the preferences, so a change it
            // makes there is part of what is written to SyncPrefs.dat next. The inner block
            // destroys the database before that write.
            ToDoDatabase todo(mapChanged ? kDbRewriteHandheld : 0, inUse->CalendarUid,
                              &inUse->TodoCategoryMap);
            todo.Synchronise(session);
        }
        // As a modification this only rewrites the file; kChangeInsert would also put a clone in
        // front of the PC items.
        prefs.WritePrefsFile(*inUse, kChangeModify, false);
        // A fresh object loads the file just written and synchronises it with the handheld's
        // record, so both copies agree after the to-do pass.
        PrefsDatabase again;
        again.Synchronise(session);
    }
}

}  // namespace

void RegisterConduitTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterConduitClasses();
        TwRegisterRemoteTypes();
    });
}

int32_t RunOpenConduit(std::span<const uint8_t> syncProperties) {
    RegisterConduitTypes();
    // Declared before the session and the registry and therefore destroyed after them, on the
    // early return as well.
    ServiceManagerReset reset;
    // Optional so that the session can be destroyed by hand while the handle is still registered,
    // rather than at the end of the function.
    std::optional<SyncSession> session(std::in_place);
    session->CopyProperties(syncProperties);
    // Not named again; the local keeps the registry over format.cal alive until the run returns.
    auto registry = OpenClassRegistry(session->Directory());

    uint32_t handle = 0;
    // Nothing is registered at this point, so the code goes back without a log line and without
    // Unregister.
    if (const int32_t rc = SYNC20::Register(handle); rc != kSyncErrNone)
        return rc;

    bool succeeded = false;
    try {
        // Connecting precedes the run-started line, so an exception from it leaves only failure
        // lines in the log.
        ConnectServiceManager(*session);
        LogEntry("", kLogRunStarted);
        if (const int32_t rc = SyncReadSystemInfo(session->SystemInfo()); rc != kSyncErrNone)
            throw TwSyncErrorException{rc};
        SynchroniseAll(*session);
        // Reached only when every step returned normally; it decides the code of the closing line.
        succeeded = true;
    } catch (const TwServerException&) {
        LogEntry(ConduitMessage(kMsgServerUnreachable), kLogRunFailed);
    } catch (const TwPilotNotConfiguredException&) {
        LogEntry(ConduitMessage(kMsgNotConfigured), kLogRunFailed);
    } catch (const TwPilotWrongVersionException&) {
        LogEntry(ConduitMessage(kMsgWrongVersion), kLogRunFailed);
    } catch (const TwSyncErrorException& e) {
        LogEntry(ConduitMessage(kMsgSyncError, "$(ARG1)", std::to_string(e.code)), kLogRunFailed);
        // The sync manager ends the session on its own error.
        session.reset();
        // Of all the handlers only this one returns: the caller gets the sync manager's code, and
        // the closing "Tidelink" line is left out. The other handlers fall through to that line
        // and the run returns 0.
        SYNC20::Unregister(handle);
        return e.code;
    } catch (const ZepSystemException&) {
        LogEntry("The connection to the desktop broke off.", kLogRunFailed);
    } catch (const std::exception& e) {
        LogEntry(std::string("The synchronisation failed: ") + e.what(), kLogRunFailed);
    } catch (...) {
        LogEntry("The synchronisation failed.", kLogRunFailed);
    }
    // After a caught failure this is a second line with code 21, following the one that gives the
    // reason.
    LogEntry("Tidelink", succeeded ? kLogRunEnded : kLogRunFailed);
    session.reset();
    SYNC20::Unregister(handle);
    return 0;
}

int32_t RunConfigureConduit(std::span<uint8_t> block) {
    // Also covers the writes at the end: the highest one fills bytes 520 to 523 of the 524.
    if (block.size() < kPrefBlockSize)
        return 1;
    RegisterConduitTypes();
    ServiceManagerReset reset;
    try {
        SyncSession session;
        ZepRef<ZepServiceManager> manager = ConnectServiceManager(session);
        if (!manager)
            return 1;
        ZepRef<ZepInterface> instance = manager->CreateInstance(kPilotConfigService);
        ZepRef<XPilotConfigDialog> dialog =
            ZepQuery<XPilotConfigDialog>(instance.Get(), XPilotConfigDialog::InterfaceNumber());
        // A service without the dialog interface counts as handled: the result is 0 and the block
        // stays untouched.
        if (!dialog)
            return 0;

        const char* user = reinterpret_cast<const char*>(block.data());
        // The block starts with the user's directory. The length stops at the first NUL or at 516
        // bytes, so an unterminated path cannot run into the numbers behind it.
        const fs::path directory =
            fs::path(std::string(user, strnlen(user, kPrefBlockKindOffset))) / "tidelink";
        std::error_code ec;
        fs::create_directories(directory, ec);
        auto registry = OpenClassRegistry(directory);

        TwSyncPrefs prefs;
        const fs::path prefsFile = directory / "SyncPrefs.dat";
        // Without a file the dialog starts from the default preferences.
        if (fs::exists(prefsFile))
            ReadPrefsFrom(prefsFile, prefs);
        TwSequence values(TwPropertyValue::StaticClass());
        prefs.GetValues(values);
        TwSequence categories(TwSyncHHCategory::StaticClass());
        // A missing or damaged category file leaves the sequence empty, and the dialog is still
        // shown.
        ReadCategoryFile(directory / "ToDoDB.cat", categories);
        const TwAny context(&categories, TwSyncHHCategory::StaticClass()->GetSequenceType());

        // When the dialog returns false, the file and prefs stay as they were, but the block is
        // still filled from prefs below.
        if (dialog->execute(values, context)) {
            // The dialog's values are matched to the properties of TwSyncPrefs afresh, which has
            // to happen before ApplyValues takes them over.
            TwPropertyName::ResetIndexes(values);
            TwSyncPrefs::StaticClass()->ResolvePropertyValues(values);
            prefs.ApplyValues(values);
            WritePrefsTo(prefsFile, prefs);
        }
        // Stays -1 for a SyncAction outside 1 to 3; the sync type in the block then keeps the
        // value the caller put there.
        int32_t syncType = -1;
        switch (prefs.SyncAction) {
            case 1:
                syncType = kSyncTypeFast;
                break;
            case 2:
                syncType = kSyncTypeHandheldOverwrites;
                break;
            case 3:
                syncType = kSyncTypePcOverwrites;
                break;
            default:
                break;
        }
        // Writes byte by byte, low byte first, so neither alignment nor host byte order matters: 1
        // becomes 01 00 00 00.
        auto put = [&block](size_t at, uint32_t v) {
            for (size_t i = 0; i < 4; ++i)
                block[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        if (syncType >= 0)
            put(kPrefBlockSyncTypeOffset, static_cast<uint32_t>(syncType));
        // Set after a cancelled dialog too; an exception in an earlier step skips it.
        put(kPrefBlockKindOffset, 1);
    } catch (...) {
        // A broken connection or a failing dialog leaves the block as the steps left it.
    }
    return 0;
}
