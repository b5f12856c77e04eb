/*
 * Tests the vCalendar converter end to end: text is parsed, stored through an insert cursor on a
 * data view, read back as row copies and, in the round trips, exported and imported again. The
 * shared `view` decides which user acts, so a test that replaces it changes the rights of the
 * Import, Export and Items calls after it. Items add up in the calendar within a test, which is
 * why the tables of cases give each item its own title. The cursors behind copied rows are held
 * until teardown.
 */
#include "exchange/vcalendar/vcalendarconverter.h"

#include <fstream>
#include <sstream>

#include "datastore/tests/dataviewtestsupport.h"
#include "exchange/vcalendar/rowaccess.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/task.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/twobject.h"
#include "objectmodel/uniqueid.h"
#include "options/registration.h"

namespace viewtest {
namespace {

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kTasks = u"Client.Rights.Tasks";

// Binary mode keeps the CR LF line ends as they are in the file. A file that cannot be opened
// yields an empty string here, not an error.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(TIDE_VCALENDAR_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Cal(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + body + "END:VCALENDAR\r\n";
}
std::string Event(const std::string& lines) {
    return Cal("BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n");
}

// Copies of cursor rows.
using Rows = std::map<std::string, TwObjectCopy>;

class VCalendarTest : public DataViewTest {
  protected:
    void SetUp() override {
        DataViewTest::SetUp();
        TwRegisterOptionClasses();
        view = View(u"anna");
    }
    void TearDown() override {
        // The held cursors go before the view they were opened on, and both before the base
        // fixture takes down its own state.
        keep.clear();
        view = nullptr;
        DataViewTest::TearDown();
    }

    // Reads the text into the calendar of `calendar`; the rows the calendar refused.
    uint32_t Import(const std::string& text, bool events = true, const char16_t* calendar = u"anna",
                    int32_t flavour = 0) {
        // A new converter for each text, because parsing adds to the objects already held and a
        // reused one would store the earlier items again.
        TwVCalendarConverter c(flavour);
        c.SetPolicy(TwMakeViewImportPolicy(view, u"cet", {u"anna@example.org"}));
        EXPECT_TRUE(c.ParseMemory(text.data(), text.size())) << text;
        TwItemCursor cursor = TwOpenViewCursor(view, events ? kEvents : kTasks, calendar, events,
                                               true, TwSequence(TwPropertyQuery::StaticClass()));
        if (events)
            c.ReadEvents(cursor);
        else
            c.ReadTasks(cursor);
        // Read after the converter has finished the cursor, since rows lost when the transaction
        // ends are counted only then.
        return cursor.GetStoreFailures();
    }
    std::string Export(bool events = true, const char16_t* calendar = u"anna",
                       int32_t flavour = 0) {
        TwVCalendarConverter c(flavour);
        TwItemCursor cursor = TwOpenViewCursor(view, events ? kEvents : kTasks, calendar, events,
                                               false, TwSequence(TwPropertyQuery::StaticClass()));
        if (events)
            c.WriteEvents(cursor);
        else
            c.WriteTasks(cursor);
        return c.WriteMemory();
    }
    // The stored items of a calendar, by title, as copies of the exchange rows.
    Rows Items(bool events = true, const char16_t* calendar = u"anna") {
        Rows out;
        TwItemCursor cursor = TwOpenViewCursor(view, events ? kEvents : kTasks, calendar, events,
                                               false, TwSequence(TwPropertyQuery::StaticClass()));
        for (uint16_t i = 0; i < cursor.GetRowCount(); ++i) {
            cursor.MoveTo(i);
            // Titles are the keys, so of two items with one title just the later row is kept. The
            // row is cloned because the cursor's current row changes with MoveTo.
            out[TwRowText(*cursor.CurrentRow(), u"Title")->ToUtf8()].reset(
                cursor.CurrentRow()->Clone());
        }
        keep.push_back(cursor);  // the copies' class lives with the cursor
        return out;
    }
    static TwObject& Only(Rows& items, const std::string& title) {
        // An ASSERT needs a void function, so a missing title is reported without stopping the
        // test and the caller gets this empty event to refer to.
        static TwEvent none;
        auto it = items.find(title);
        EXPECT_NE(it, items.end()) << title;
        return it == items.end() ? none : *it->second;
    }
    static DateTime Start(TwObject& row) {
        return *TwRowMember<DateTime>(row, u"StartDate", TwDateTimeType::Instance());
    }
    static TwSequence& List(TwObject& row, const char16_t* name) {
        return *TwRowSequence(row, name);
    }

    ZepRef<ScheduleDataView> view;
    std::vector<TwItemCursor> keep;
};

// The names of the properties in which two rows of one class differ.
std::string Differences(const TwObject& a, const TwObject& b) {
    std::string out;
    const TwObjectClass* cls = a.GetClass();
    for (size_t i = 0; i < cls->GetPropertyCount(); ++i) {
        const TwProperty& p = cls->GetPropertyAt(i);
        // Values are compared by the property's own type, at the same index in both rows; the
        // result is empty exactly when no property differs.
        if (!p.type->Equals(a.GetPropertyAddressAt(p.index), b.GetPropertyAddressAt(p.index)))
            out += p.name.ToUtf8() + " ";
    }
    return out;
}

DateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    return DateTime{CalDate(y, mo, d), ClockTime(h, mi)};
}

TEST_F(VCalendarTest, ForeignUidNeverBecomesTheKeyAndZonesMustExist) {
    // The first event claims the UID of an item the calendar already has, the second brings one
    // shaped like a path; both must be stored without a refusal.
    ASSERT_EQ(Import(Event("UID:welcome\r\nSUMMARY:A\r\nX-TIMEZONEUID:cet\r\n"
                           "DTSTART:20260601T080000Z\r\n") +
                     Event("UID:../x\r\nSUMMARY:B\r\nX-TIMEZONEUID:Mars/Base\r\n")),
              0u);
    auto items = Items();
    EXPECT_NE(TwRowText(Only(items, "A"), u"Uid")->ToUtf8(), "welcome");
    EXPECT_EQ(TwRowText(Only(items, "A"), u"TimeZoneUid")->ToUtf8(), "cet");
    // An unknown zone gives a UTC item, which the calendar keeps without a zone.
    EXPECT_EQ(TwRowText(Only(items, "B"), u"TimeZoneUid")->ToUtf8(), "");
    // The fixture's own "welcome" event is still the one it was.
    EXPECT_EQ(Start(Only(items, "Welcome")), At(2026, 6, 1, 8));
}

TEST_F(VCalendarTest, PropertiesOfOneEvent) {
    ASSERT_EQ(Import(Event("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Line one=0D=0ALine two\r\n"
                           "CATEGORIES:Work;Home\r\nPRIORITY:6\r\nSTATUS:ACCEPTED\r\n"
                           "CLASS:CONFIDENTIAL\r\nX-BUSYTYPE:OUTOFOFFICE\r\n"
                           "ATTENDEE;ROLE=ORGANIZER;STATUS=DECLINED;X-KEY=K0:a@x\r\n"
                           "ATTENDEE;X-KEY=K1:b@x\r\nX-NAME;X-KEY=K1:Bea\r\nX-NAME;X-KEY=K0:Al\r\n"
                           "DTSTART:19990101T090000Z\r\nDTEND:19990101T100000\r\n")),
              0u);
    auto items = Items();
    // There is no SUMMARY, so the title is the first line of the decoded description.
    TwObject& e = Only(items, "Line one");
    EXPECT_EQ(TwRowText(e, u"Categories")->ToUtf8(), "Work,Home");
    // The numbers are the stored codes: PRIORITY 6 reads as 1, ACCEPTED as 2, CONFIDENTIAL as 3
    // and OUTOFOFFICE as 4.
    EXPECT_EQ(*TwRowMember<uint16_t>(e, u"Priority", TwUInt16Type::Instance()), 1);
    EXPECT_EQ(*TwRowMember<uint16_t>(e, u"State", TwUInt16Type::Instance()), 2);
    EXPECT_EQ(*TwRowMember<uint16_t>(e, u"AccessLevel", TwUInt16Type::Instance()), 3);
    EXPECT_EQ(*TwRowMember<uint16_t>(e, u"BusyType", TwUInt16Type::Instance()), 4);
    // A time without "Z" is a time of the calendar's zone (cet, one hour ahead).
    EXPECT_EQ(*TwRowMember<DateTime>(e, u"EndDate", TwDateTimeType::Instance()), At(1999, 1, 1, 9));
    TwSequence& who = List(e, u"Participants");
    ASSERT_EQ(who.GetLength(), 2u);
    // The X-NAME lines stand in the opposite order to the ATTENDEE lines, so Al reaches the first
    // participant only through the key K0 they share.
    EXPECT_EQ(who.At<TwParticipant>(0).Name.ToUtf8(), "Al");
    EXPECT_EQ(who.At<TwParticipant>(0).Role, 1);
    EXPECT_EQ(who.At<TwParticipant>(0).State, 3);
    EXPECT_EQ(who.At<TwParticipant>(1).Name.ToUtf8(), "Bea");
}

TEST_F(VCalendarTest, AlarmsActOnlyOnAllowedTargets) {
    // The alarms belong to an event at 09:00 UTC on 1 January 1999. A DALARM at the same time as
    // an AALARM adds no second reminder, an AALARM naming a path keeps type 3 with an empty
    // action, and a MALARM to an address outside the policy turns into type 1. X-REMINDERTYPE:2
    // replaces the 3 that an AALARM otherwise gives.
    struct Row {
        const char* alarms;
        std::vector<std::pair<uint16_t, std::string>> expected;  // type, action
    } rows[] = {
        {"DALARM:19990101T084500Z\r\n", {{1, ""}}},
        {"DALARM:19990101T091500Z\r\n", {}},  // after the start
        {"DALARM:19981218T090000Z\r\n", {}},  // 14 days before
        {"AALARM:19990101T085000Z;;;alarm.wav\r\nDALARM:19990101T085000Z\r\n", {{3, "alarm.wav"}}},
        {"AALARM:19990101T085000Z;;;/etc/passwd\r\n", {{3, ""}}},  // never a path
        {"AALARM:19990101T085000Z\r\nMALARM:19990101T085000Z;;;anna@example.org;x\r\n",
         {{3, ""}, {4, "anna@example.org"}}},
        {"MALARM:19990101T085000Z;;;mallory@example.net;x\r\n", {{1, ""}}},  // not allowed
        {"X-REMINDERTYPE:2\r\nAALARM:19990101T085000Z\r\n", {{2, ""}}},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string title = "E" + std::to_string(n++);
        ASSERT_EQ(
            Import(Event("SUMMARY:" + title + "\r\nDTSTART:19990101T090000Z\r\n" + row.alarms)),
            0u);
        auto items = Items();
        TwSequence& r = List(Only(items, title), u"Reminders");
        // Fatal on a mismatch, because the loop below indexes `expected` by the stored length.
        ASSERT_EQ(r.GetLength(), row.expected.size()) << row.alarms;
        for (size_t i = 0; i < r.GetLength(); ++i) {
            EXPECT_EQ(r.At<TwReminder>(i).Type, row.expected[i].first) << row.alarms;
            EXPECT_EQ(r.At<TwReminder>(i).Action.ToUtf8(), row.expected[i].second) << row.alarms;
        }
    }
}

TEST_F(VCalendarTest, RuleTexts) {
    // The rules start on 10 March 1999, which supplies what a rule leaves out: "YM2" gets month 3
    // and day 10 from it. The five weekdays together become a daily rule (type 1) with
    // OnlyWeekDays and no list, while "FR MO" stays weekly and keeps its order as 5, 1. "MP12" and
    // "MD24" count months, so they become yearly rules of frequency 12 / 12 = 1 and 24 / 12 = 2.
    // "#0" means no end.
    struct Row {
        const char* rule;
        uint16_t type, frequency;
        bool onlyWeekDays;
        std::vector<uint16_t> weekDays;
        uint16_t month, day;
        const char* end;  // "" for none
    } rows[] = {
        {"W1 MO TU WE TH FR #0", 1, 1, true, {}, 1, 1, ""},
        {"W1 FR MO #0", 2, 1, false, {5, 1}, 1, 1, ""},
        {"MP12 1- SU #0", 4, 1, false, {}, 3, 1, ""},
        {"D2 19991231T000000Z", 1, 2, false, {}, 1, 1, "19991231"},
        {"D1 #10", 1, 1, false, {}, 1, 1, "19990319"},  // ten days from 10 March
        {"MD1 15 #0", 3, 1, false, {}, 1, 15, ""},
        {"YM1 6 #0", 4, 1, false, {}, 6, 10, ""},
        {"YM2 #0", 4, 2, false, {}, 3, 10, ""},  // every two years on the start day
        {"MD24 10 #0", 4, 2, false, {}, 3, 10, ""},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string title = "R" + std::to_string(n++);
        ASSERT_EQ(Import(Event("SUMMARY:" + title +
                               "\r\nDTSTART:19990310T090000Z\r\nRRULE:" + row.rule + "\r\n")),
                  0u);
        auto items = Items();
        TwSequence& rules = List(Only(items, title), u"Recurrencies");
        ASSERT_EQ(rules.GetLength(), 1u) << row.rule;
        const auto& r = rules.At<TwRecurrency>(0);
        EXPECT_EQ(r.Type, row.type) << row.rule;
        EXPECT_EQ(r.Frequency, row.frequency) << row.rule;
        EXPECT_EQ(bool(r.OnlyWeekDays), row.onlyWeekDays) << row.rule;
        std::vector<uint16_t> days;
        for (size_t i = 0; i < r.WeekDays.GetLength(); ++i)
            days.push_back(r.WeekDays.At<uint16_t>(i));
        EXPECT_EQ(days, row.weekDays) << row.rule;
        // The month is compared for yearly rules only; the 1 in the other rows is a filler.
        if (row.type == 4) {
            EXPECT_EQ(r.Month, row.month) << row.rule;
        }
        // A rule by weekday, such as "1- SU", has no day of the month to compare.
        if (row.type >= 3 && !r.ByWeekDay) {
            EXPECT_EQ(r.DayOfMonth, row.day) << row.rule;
        }
        // Packed gives the date as the number yyyymmdd, so 31 December 1999 compares as
        // "19991231".
        const std::string end =
            r.EndDate.HasValue()
                ? std::to_string(static_cast<const CalDate*>(r.EndDate.Get())->Packed())
                : "";
        EXPECT_EQ(end, row.end) << row.rule;
    }
}

// Events with rules, exceptions, reminders, attendees and multi-line texts come back equal.
TEST_F(VCalendarTest, EventsRoundTrip) {
    ASSERT_EQ(Import(Fixture("roundtrip.vcs")), 0u);
    auto first = Items();
    ASSERT_GE(first.size(), 4u);
    const std::string text = Export();
    EXPECT_NE(text.find("EXDATE:19990105T090000Z;19990112T090000Z"), std::string::npos) << text;
    // Into another calendar.
    view = View(u"ben");
    // From here on the helpers act as ben, so `text` had to be exported under anna's view first.
    // The copies in `first` stay valid because `keep` holds their cursors.
    ASSERT_EQ(Import(text, true, u"ben"), 0u);
    auto second = Items(true, u"ben");
    ASSERT_EQ(second.size(), first.size());
    for (auto& [title, item] : first) {
        TwObject& again = Only(second, title);
        // These four may differ between the two calendars, so the new item's values are copied
        // over the old ones before comparing; whatever still differs was lost or changed on the
        // way.
        for (const char16_t* name : {u"Uid", u"OwnerUid", u"OwnerVersion", u"Type"}) {
            TwAny keep;
            again.GetProperty(name, keep);
            item->SetProperty(name, keep);
        }
        EXPECT_EQ(Differences(*item, again), "") << title << "\n" << text;
    }
    // The second export is the first one but for the keys.
    const std::string text2 = Export(true, u"ben");
    // Import gives each item a new Uid, so UID lines cannot match. A line is dropped only when
    // "UID:" stands at its very start, which leaves X-TIMEZONEUID lines in the comparison.
    auto withoutUids = [](std::string s) {
        std::string out;
        std::istringstream in(s);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("UID:", 0) != 0)
                out += line + "\n";
        return out;
    };
    EXPECT_EQ(withoutUids(text2), withoutUids(text));
}

TEST_F(VCalendarTest, TasksRoundTrip) {
    ASSERT_EQ(
        Import(Cal("BEGIN:VTODO\r\nSUMMARY:Report\r\nX-TASKSTATE:INPROGRESS\r\n"
                   "X-COMPLETIONPERCENTAGE:30\r\nDUE:19990201T000000Z\r\n"
                   "DTSTART:19990115T000000Z\r\nPRIORITY:2\r\nEND:VTODO\r\n"
                   "BEGIN:VTODO\r\nSUMMARY:Done\r\nX-TASKSTATE:COMPLETED\r\n"
                   "COMPLETED:19990110T000000Z\r\nX-COMPLETIONPERCENTAGE:25\r\nEND:VTODO\r\n"),
               false),
        0u);
    auto first = Items(false);
    ASSERT_EQ(first.size(), 2u);
    TwObject& report = Only(first, "Report");
    EXPECT_EQ(*TwRowMember<uint16_t>(report, u"TaskState", TwUInt16Type::Instance()), 2);
    EXPECT_EQ(*TwRowMember<uint16_t>(report, u"CompletionPercentage", TwUInt16Type::Instance()),
              30);
    TwOptional* due = TwRowOptional(report, u"DueDate");
    ASSERT_TRUE(due && due->HasValue());
    EXPECT_EQ(static_cast<const CalDate*>(due->Get())->Packed(), 19990201u);
    const std::string text = Export(false, u"anna", 1);
    EXPECT_NE(text.find("START:19990115T000000Z"), std::string::npos);
    // Flavour 2 writes no tasks, and not even an empty VCALENDAR around them.
    EXPECT_EQ(Export(false, u"anna", 2), "");
    view = View(u"ben");
    ASSERT_EQ(Import(text, false, u"ben"), 0u);
    auto second = Items(false, u"ben");
    for (auto& [title, item] : first) {
        TwObject& again = Only(second, title);
        for (const char16_t* name : {u"Uid", u"OwnerUid", u"OwnerVersion", u"Type"}) {
            TwAny keep;
            again.GetProperty(name, keep);
            item->SetProperty(name, keep);
        }
        EXPECT_EQ(Differences(*item, again), "") << title << "\n" << text;
    }
}

TEST_F(VCalendarTest, WriterLines) {
    ASSERT_EQ(Import(Event("SUMMARY:Meeting\r\nDTSTART:19990101T090000Z\r\n"
                           "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=0Ab\r\n"
                           "RRULE:W2 MO WE #0\r\nAALARM:19990101T085000Z;;;alarm.wav\r\n"
                           "ATTENDEE;X-KEY=K0:a@x\r\n")),
              0u);
    const std::string text = Export();
    // The soft line break "=\r\n" follows the encoded line feed directly. A sound reminder is
    // written as both AALARM and DALARM, which the reader joins into one again. The X-NAME text
    // stops at K because the number after it does not matter here.
    for (const char* line :
         {"RRULE:W2 MO WE #0\r\n", "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:a=0A=\r\nb",
          "AALARM:19990101T085000Z;;;alarm.wav\r\n", "DALARM:19990101T085000Z;;;Meeting\r\n",
          "X-NAME;X-KEY=K", "PRODID:-//Quendral GmbH//NONSGML Lumavox 5.0//EN\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const std::string flavour1 = Export(true, u"anna", 1);
    EXPECT_NE(flavour1.find("a=0D=0A=\r\nb"), std::string::npos) << flavour1;
    EXPECT_EQ(flavour1.find("CATEGORIES"), std::string::npos);
}

TEST_F(VCalendarTest, StoreFailuresAreCounted) {
    // Ben may not insert into Anna's calendar.
    view = View(u"ben");
    EXPECT_GT(Import(Event("SUMMARY:Intruder\r\nDTSTART:19990101T090000Z\r\n")), 0u);
}

// The rows of one import share one transaction of the calendar file: the calendar's
// listeners hear of them when it ends, and rows it could not keep count as failures.
TEST_F(VCalendarTest, ImportedRowsShareOneTransaction) {
    struct Inserts : TwLayerListener {
        void Changed(TwObject*, const TwSequence&, const TwSequence&) override {}
        void Inserted(TwObject*) override { ++count; }
        void Removed(TwObject*) override {}
        int count = 0;
    } inserts;
    TwStorageContainer* events = db->GetContainer(u"Events", u"anna");
    ASSERT_NE(events, nullptr);
    events->AddListener(&inserts);
    // A failed ASSERT inside returns from the lambda alone, not from the test. Each row gets its
    // Uid here because NewRow leaves that to the caller.
    const auto store = [&](TwItemCursor& cursor, const char16_t* title) {
        TwObject* row = cursor.NewRow();
        ASSERT_NE(row, nullptr);
        *TwRowText(*row, u"Uid") = TwMakeUniqueId();
        *TwRowText(*row, u"Title") = title;
        EXPECT_TRUE(cursor.StoreRow());
    };
    TwItemCursor cursor = TwOpenViewCursor(view, kEvents, u"anna", true, true,
                                           TwSequence(TwPropertyQuery::StaticClass()));
    store(cursor, u"One");
    store(cursor, u"Two");
    EXPECT_EQ(inserts.count, 0);
    cursor.Finish();
    EXPECT_EQ(inserts.count, 2);
    EXPECT_EQ(cursor.GetStored(), 2u);

    // The cursor can be used again after Finish: this row begins a new transaction.
    store(cursor, u"Three");
    // A batch of the same file that rolls back loses the import's transaction.
    { StorageBatch lost(*events->GetStorage()); }
    // StoreRow still reports success, as the loss comes to light only in Finish. Rows Three and
    // Four both become failures, while the count of stored rows stays at the 2 of the first
    // transaction.
    store(cursor, u"Four");
    cursor.Finish();
    EXPECT_EQ(inserts.count, 2);
    EXPECT_EQ(cursor.GetStored(), 2u);
    EXPECT_EQ(cursor.GetStoreFailures(), 2u);
    EXPECT_FALSE(cursor.GetFirstFailure().empty());
    // The listener lives on the stack and must be off the container before the test returns.
    events->RemoveListener(&inserts);
    auto items = Items();
    EXPECT_EQ(items.count("One") + items.count("Two"), 2u);
    EXPECT_EQ(items.count("Three") + items.count("Four"), 0u);
}

// Files as other programs write them.
TEST_F(VCalendarTest, OtherProgramsFiles) {
    // The split literal in the first row is needed: a hex escape takes every hex digit that
    // follows, so "\xbc" directly before "ck" would swallow the c.
    struct Row {
        const char* file;
        std::vector<std::string> titles;
    } rows[] = {
        {"handheld.vcs",
         {"Dentist",
          "Fr\xc3\xbchst\xc3\xbc"
          "ck mit Jens"}},
        {"phone.vcs", {"Call \xc3\xa9mile", "Standup"}},
        {"icalstyle.vcs", {"Quarterly review"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Import(Fixture(row.file)), 0u) << row.file;
        auto items = Items();
        for (const std::string& t : row.titles)
            EXPECT_NE(items.find(t), items.end()) << row.file << ": " << t << " among " << [&] {
                // Runs only on a failed check, since gtest evaluates the streamed text just then.
                std::string all;
                for (auto& [k, v] : items)
                    all += "[" + k + "]";
                return all;
            }();
    }
}

}  // namespace
}  // namespace viewtest
