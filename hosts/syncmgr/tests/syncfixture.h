// The desktop host on a local calendar in a home folder of its own and syncmgr runs against
// it, with an emulated handheld in a folder: what a user does, across processes. The test
// reaches the calendar through the host's remote service access with the user's token, the
// address table through its data source, and the handheld through its database files.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conduit/addressrecord.h"
#include "conduit/appointmentrecord.h"
#include "conduit/prefsdatabase.h"
#include "conduit/tests/conduittestsetup.h"
#include "conduit/todorecord.h"
#include "objectmodel/propertyrecords.h"
#include "platform/desk/deskdatabase.h"
#include "platform/desk/serviceaccess.h"
#include "platform/sync/handheld.h"
#include "remote/remoteaccess.h"
#include "remote/remoteregistration.h"
#include "remote/tests/loopbackport.h"
#include "remote/tests/serverprocess.h"

namespace synctests {

namespace fs = std::filesystem;

// Pairs the address of the string with the string type, the form in which this fixture hands
// property values to TwAddPropertyValue.
inline TwAny Text(const ZepString& s) {
    return TwAny(&s, TwUStringType::Instance());
}

// SetUp leaves a running desktop and an empty handheld folder. A test then usually calls
// Configure, fills the two sides with PutPc and StoreHandheld, calls Sync, and reads both sides
// back. The processes share no objects with the test: they meet through the home folder, the
// handheld folder and the TWPORT variable.
class SyncFixture : public ::testing::Test {
  protected:
    // Runs once, before the first SetUp, so the types are registered by the time StartDesktop
    // connects.
    static void SetUpTestSuite() {
        conduittests::RegisterAll();
        TwRegisterRemoteTypes();
    }

    void SetUp() override {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process reuse the same path, so whatever an earlier one left is removed before the
        // folder is made.
        home_ = fs::temp_directory_path() / ("syncmgr-test-" + std::to_string(getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        handheld_ = home_ / "handheld";
        // Sync passes no --user, so syncmgr takes the handheld folder as the user folder and the
        // conduit's files belong in its tidelink folder. Configure writes there before syncmgr has
        // had a chance to create it.
        fs::create_directories(handheld_ / "tidelink");
        // Must come before StartDesktop: the token is read from this home, so the host has to be
        // started with it.
        SetChildHome(home_);
        StartDesktop();
    }

    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there may be no bridge yet.
        // The connection and the view go before the host, and the folder goes last, once the host
        // that works in it has ended.
        if (bridge_)
            bridge_->Close();
        view_ = nullptr;
        host_.reset();
        fs::remove_all(home_);
    }

    // Starts the host on a free port; another port is tried when the chosen one was taken
    // between the probe and the host's bind.
    void StartDesktop() {
        bool listening = false;
        for (int attempt = 0; attempt < 5 && !listening; ++attempt) {
            // Overwrites the port of a failed attempt. The variable stays set after the loop,
            // because the bridge below is built from it and syncmgr needs it to find the host.
            setenv("TWPORT", std::to_string(FreeLoopbackPort()).c_str(), 1);
            host_ = std::make_unique<ChildProcess>(std::vector<std::string>{TIDE_DESKHOST});
            ASSERT_TRUE(host_->Started());
            // Seeing "Running" is not enough: listening becomes true only through the line about
            // the remote service access, and without it the loop tries another port.
            for (const std::string& line : host_->ReadLinesUntil("Running", 30000))
                listening = listening || line.find("remote service access on") != std::string::npos;
        }
        ASSERT_TRUE(listening) << "the host found no port to listen on";
        std::string error;
        // The token is part of the qualified name under which the schedule manager is resolved, so
        // it is read only after the host has reported that it is listening.
        const std::string token =
            DeskReadTokenFile(home_ / ".config" / "tidewell" / kDeskTokenFileName, error);
        ASSERT_FALSE(token.empty()) << error;
        bridge_ =
            ZepBridge::Connect("zep://127.0.0.1:" + std::string(std::getenv("TWPORT")), nullptr);
        ASSERT_TRUE(bridge_);
        auto manager = TwResolveRemote<XRemoteScheduleDataViewManager>(
            *bridge_, DeskQualifiedServiceName(token, "quendral.uvo.schedule.ScheduleManager"));
        ASSERT_TRUE(manager);
        view_ = manager->getDataView(u"");
        ASSERT_TRUE(view_);
    }

    // The conduit's preferences: the local calendar of the owner, everything synchronised.
    void Configure(bool addressBook = true) {
        // The uid is the same "owner" that PutPc and PcItems pass, so the conduit and the test
        // look at one calendar. Call this before Sync; a test that leaves it out runs the conduit
        // without preferences.
        TwSyncPrefs prefs;
        prefs.CalendarUid = u"owner";
        prefs.SyncAddressBook = addressBook ? 1 : 0;
        ASSERT_TRUE(WritePrefsTo(handheld_ / "tidelink" / "SyncPrefs.dat", prefs));
    }

    // One syncmgr run; its output lines and exit code.
    struct Run {
        // Stays apart from syncmgr's own exit codes 0, 1 and 2; Sync also gives -1 when the
        // process was ended by a signal.
        int code = -1;
        std::vector<std::string> lines;
        // Looks for the text within single lines, so a text that spans a line break is not found.
        bool Has(const std::string& text) const {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(text) != std::string::npos;
            });
        }
        std::string All() const {
            std::string s;
            for (const auto& l : lines)
                s += l + "\n";
            return s;
        }
    };
    Run Sync(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{TIDE_SYNCMGR, "--handheld", handheld_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        ChildProcess sync(args);
        Run run;
        // Reads until ReadLine gives an empty string, and only then waits for the exit status.
        // Each read has its own limit, so a long run that keeps printing is not cut short.
        for (std::string line = sync.ReadLine(120000); !line.empty(); line = sync.ReadLine(120000))
            run.lines.push_back(line);
        const int status = sync.Finish();
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // --- the PC side ---
    void PutPc(const char16_t* container, const ZepString& uid, const ZepString& title,
               uint16_t type = kTwUpdateInsert,
               std::vector<std::pair<const char16_t*, TwAny>> more = {}) {
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
        u->Uid = uid;
        u->Type = type;
        // A removal carries just the uid and the type; the title argument is ignored and callers
        // pass an empty one.
        if (type != kTwUpdateRemove) {
            TwAddPropertyValue(u->Values, u"Title", Text(title));
            for (auto& [name, value] : more)
                TwAddPropertyValue(u->Values, name, value);
        }
        view_->updateContainer(container, u"owner", updates);
    }
    // Uid -> title of the calendar's items in the container.
    std::map<std::string, std::string> PcItems(const char16_t* container) {
        TwSequence names(TwPropertyName::StaticClass());
        static_cast<TwPropertyName*>(names.InsertNew(0))->PropertyName = u"Title";
        TwPropertySetQuery query;
        TwSequence found = view_->query(container, u"owner", query, names);
        std::map<std::string, std::string> out;
        for (size_t i = 0; i < found.GetLength(); ++i) {
            auto& item = found.At<TwPropertySetUpdate>(i);
            // Stays empty when the item has no Title of the string type; the item is still entered
            // under its uid, so counts of the map include it.
            std::string title;
            for (size_t v = 0; v < item.Values.GetLength(); ++v) {
                auto& value = item.Values.At<TwPropertyValue>(v);
                if (value.PropertyName == ZepString(u"Title"))
                    if (auto* t = value.Value.As<ZepString>(TwUStringType::Instance()))
                        title = t->ToUtf8();
            }
            out[item.Uid.ToUtf8()] = title;
        }
        return out;
    }
    // Queries the calendar anew on every call. With equal titles the first uid in map order wins;
    // with no match the uid is empty.
    ZepString UidOf(const char16_t* container, const std::string& title) {
        for (const auto& [uid, t] : PcItems(container))
            if (t == title)
                return ZepString::FromUtf8(uid);
        return {};
    }
    // A 16-bit property of the item of that title.
    int PcNumber(const char16_t* container, const std::string& title, const char16_t* field) {
        // Takes two queries, one for the field and one through UidOf for the title, and joins them
        // by uid. The result is -1 when the item or the field is missing or has another type, a
        // value no 16-bit unsigned property can have.
        TwSequence names(TwPropertyName::StaticClass());
        static_cast<TwPropertyName*>(names.InsertNew(0))->PropertyName = field;
        TwPropertySetQuery query;
        TwSequence found = view_->query(container, u"owner", query, names);
        const ZepString uid = UidOf(container, title);
        for (size_t i = 0; i < found.GetLength(); ++i) {
            auto& item = found.At<TwPropertySetUpdate>(i);
            if (item.Uid != uid)
                continue;
            for (size_t v = 0; v < item.Values.GetLength(); ++v) {
                auto& value = item.Values.At<TwPropertyValue>(v);
                if (value.PropertyName == ZepString(field))
                    if (auto* n = value.Value.As<uint16_t>(TwUInt16Type::Instance()))
                        return *n;
            }
        }
        return -1;
    }
    // Sorted, so that results compare with a literal list in byte order. Repeated titles are kept,
    // so an item that was doubled by a synchronisation shows up.
    static std::vector<std::string> Titles(const std::map<std::string, std::string>& items) {
        std::vector<std::string> out;
        for (const auto& [uid, title] : items)
            out.push_back(title);
        std::sort(out.begin(), out.end());
        return out;
    }

    // --- the handheld side ---
    PdbDatabase Handheld(const char* name) {
        // A new object for each call, so the database is loaded from the folder as the last
        // syncmgr process left it.
        EmulatedHandheld h(handheld_, handheld_ / "sync.log");
        PdbDatabase db;
        h.Load(name, db);
        return db;
    }
    // Stores the database as a whole: callers load it, change it and store it between runs of
    // syncmgr, not during one.
    void StoreHandheld(const PdbDatabase& db) {
        EmulatedHandheld h(handheld_, handheld_ / "sync.log");
        ASSERT_TRUE(h.Store(db));
    }
    static std::vector<uint8_t> ToDoBytes(const char16_t* title) {
        TwTaskInfo task;
        task.Title = title;
        RecordBuffer record(0);
        TwSequence map(TwSyncCategoryMapping::StaticClass());
        PackToDo(task, record, map);
        auto data = record.Data();
        return {data.begin(), data.end()};
    }
    static std::string ToDoTitle(const PdbRecord& r) {
        RecordBuffer record(0);
        std::copy(r.data.begin(), r.data.end(), record.Block().begin());
        record.SetSize(static_cast<uint32_t>(r.data.size()));
        TwTaskInfo task;
        TwSequence map(TwSyncCategoryMapping::StaticClass());
        return UnpackToDo(record, task, true, map) ? task.Title.ToUtf8() : "?";
    }
    // Records marked deleted stay in the database until a synchronisation deals with them, so they
    // are left out here.
    std::vector<std::string> HandheldToDos() {
        std::vector<std::string> out;
        for (const PdbRecord& r : Handheld("ToDoDB").records)
            if (!(r.attributes & kPdbRecordDeleted))
                out.push_back(ToDoTitle(r));
        std::sort(out.begin(), out.end());
        return out;
    }
    void AddHandheldToDo(const char16_t* title) {
        PdbDatabase db = Handheld("ToDoDB");
        // An empty name means that nothing was loaded, so the first to-do also sets up the
        // database it goes into.
        if (db.name.empty()) {
            db.name = "ToDoDB";
            db.type = 0x44415441;
            db.creator = 0x746F646F;
        }
        const uint32_t id = db.NewRecordId();
        // The dirty attribute marks the record as changed since the last synchronisation, which is
        // what a fast run goes by.
        db.records.push_back({.id = id, .attributes = kPdbRecordDirty, .data = ToDoBytes(title)});
        StoreHandheld(db);
    }
    // Marks the handheld to-do of that title completed.
    void CompleteHandheldToDo(const std::string& title) {
        PdbDatabase db = Handheld("ToDoDB");
        for (PdbRecord& r : db.records)
            if (ToDoTitle(r) == title) {
                // The completed flag is the top bit of the third byte; the other seven bits are
                // kept, so 0x01 becomes 0x81.
                r.data[2] |= 0x80;
                r.attributes |= kPdbRecordDirty;
            }
        StoreHandheld(db);
    }
    // Changes (or, with a null title, deletes) the handheld to-do of that title.
    void ChangeHandheldToDo(const std::string& title, const char16_t* newTitle) {
        PdbDatabase db = Handheld("ToDoDB");
        for (PdbRecord& r : db.records)
            if (ToDoTitle(r) == title) {
                // A new title replaces the whole data, so the other fields fall back to those of a
                // fresh TwTaskInfo, while the record id stays. A deletion only sets the flag: the
                // record must remain for the next run to learn which id went away.
                if (newTitle)
                    r.data = ToDoBytes(newTitle);
                else
                    r.attributes |= kPdbRecordDeleted;
                r.attributes |= kPdbRecordDirty;
            }
        StoreHandheld(db);
    }

    // The folder of the desktop's data in the test's home, from which the address book test opens
    // its data source.
    fs::path Data() const { return home_ / ".local" / "share" / "tidewell"; }

    fs::path home_;
    fs::path handheld_;
    std::unique_ptr<ChildProcess> host_;
    std::shared_ptr<ZepBridge> bridge_;
    ZepRef<XRemoteScheduleDataView> view_;
};

}  // namespace synctests
