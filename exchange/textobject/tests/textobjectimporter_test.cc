// Reading text objects into objects of the type system: top-level blocks stored through a
// data view, nested blocks, value forms, language variants, and input that names nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/textobject/textobjects.h"
#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

MemoryStream StreamOf(const std::string& text) {
    return MemoryStream(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Keeps a copy of every object it is given, rebuilt from the update's values.
class FakeDataView : public TwTextObjectDataView {
  public:
    // One update as the importer sent it. The property values are kept rather than an object,
    // because the importer destroys its object when the block ends.
    struct Stored {
        ZepString container;
        ZepString calendarUid;
        ZepString updateUid;
        uint16_t type;
        TwSequence values{TwPropertyValue::StaticClass()};
    };
    void updateContainer(const ZepString& container, const ZepString& calendarUid,
                         const TwSequence& updates) override {
        // Tested before the count goes down, so failAfter = 1 lets one update through and the
        // second call throws without storing anything.
        if (failAfter == 0)
            throw std::runtime_error("access denied");
        --failAfter;
        // A wrong count returns from this function here, so the element access below is not
        // reached and nothing is stored.
        ASSERT_EQ(updates.GetLength(), 1u);
        const auto& update = updates.At<TwPropertySetUpdate>(0);
        stored.push_back({container, calendarUid, update.Uid, update.Type, update.Values});
    }
    // Applies the stored values to a new object of the class.
    template <class T>
    T Object(size_t index) const {
        // The values are resolved against the class before they are applied, on a copy, since this
        // method is const and the stored sequence has to stay as it was received.
        T object;
        TwSequence values = stored.at(index).values;
        T::StaticClass()->ResolvePropertyValues(values);
        object.ApplyValues(values);
        return object;
    }
    std::vector<Stored> stored;
    // At -1 each update moves the count further from 0, so the view does not fail unless a test
    // sets a count.
    int failAfter = -1;
};

class TextObjectImport : public ::testing::Test {
  protected:
    // The importer finds the class of a top-level block by name through TwType::FindByName, so the
    // classes have to be registered before the first import. Once for the whole suite is enough.
    static void SetUpTestSuite() {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterTextObjectClasses();
    }
    // Runs the calendar import with the system language. The status check shows that reading to
    // the end leaves no end-of-data failure behind; when the import throws, the check is not
    // reached.
    void Import(const std::string& text) {
        MemoryStream stream = StreamOf(text);
        TwImportTextObjects(stream, view);
        EXPECT_TRUE(stream.IsOk());
    }
    // ReadValue starts dates and times from the current time, so the clock is fixed to keep the
    // tests repeatable. The order of these members matters: useClock is built from clock, and
    // members are built in order of declaration and destroyed in reverse.
    ManualClock clock{DateTime{CalDate(2001, 2, 3), ClockTime(4, 5, 6)}};
    ScopedClock useClock{clock};
    FakeDataView view;
};

TEST_F(TextObjectImport, TimeZoneWithEitherLineEnd) {
    // With CR LF the tokenizer drops the CR, so the Uid is "x" and not "x" with a CR, and the
    // block names still match.
    for (const char* end : {"\n", "\r\n"}) {
        view.stored.clear();
        const std::string e = end;
        Import("Begin:TimeZones" + e + "Uid:x" + e + "Description:Berlin" + e + "End:TimeZones" +
               e);
        ASSERT_EQ(view.stored.size(), 1u);
        EXPECT_EQ(view.stored[0].container, ZepString(u"Client.Rights.TimeZones"));
        EXPECT_EQ(view.stored[0].calendarUid, ZepString());
        EXPECT_EQ(view.stored[0].updateUid, ZepString());
        EXPECT_EQ(view.stored[0].type, kTwUpdateInsert);
        const TwTimeZone zone = view.Object<TwTimeZone>(0);
        EXPECT_EQ(zone.Uid, ZepString(u"x"));
        EXPECT_EQ(zone.Description, ZepString(u"Berlin"));
    }
}

TEST_F(TextObjectImport, NestedBlocksFillPropertiesAndSequences) {
    // Two levels of sequences: each Begin:TimeZoneInfos appends an element to the zone, and
    // Begin:StartRecurrencies appends one to the element then open. The inner End lines merely
    // return to the parent, so a single update arrives, at End:TimeZones.
    Import(
        "Begin:TimeZones\nUid:z\n"
        "Begin:TimeZoneInfos\nOffset:+3600\nStartDate:00010101T020000\n"
        "Begin:StartRecurrencies\nType:4\nByWeekDay:true\nMonth:10\nWeekNumber:5\nWeekDay:7\n"
        "End:StartRecurrencies\nEnd:TimeZoneInfos\n"
        "Begin:TimeZoneInfos\nOffset:-7200\nEnd:TimeZoneInfos\n"
        "End:TimeZones\n");
    ASSERT_EQ(view.stored.size(), 1u);
    const TwTimeZone zone = view.Object<TwTimeZone>(0);
    ASSERT_EQ(zone.TimeZoneInfos.GetLength(), 2u);
    const auto& first = zone.TimeZoneInfos.At<TwTimeZoneInfo>(0);
    // A leading plus gives sign 1 and a minus gives sign 0; the seconds carry no sign of their
    // own, so -7200 below becomes {0, 7200}.
    EXPECT_EQ(first.Offset, (TwDuration{1, 3600}));
    EXPECT_EQ(first.StartDate, (DateTime{CalDate(1, 1, 1), ClockTime(2, 0)}));
    ASSERT_EQ(first.StartRecurrencies.GetLength(), 1u);
    const auto& rule = first.StartRecurrencies.At<TwRecurrency>(0);
    EXPECT_EQ(rule.Type, 4);
    EXPECT_EQ(rule.ByWeekDay, 1);
    EXPECT_EQ(rule.Month, 10);
    EXPECT_EQ(rule.WeekNumber, 5);
    EXPECT_EQ(rule.WeekDay, 7);
    EXPECT_EQ(zone.TimeZoneInfos.At<TwTimeZoneInfo>(1).Offset, (TwDuration{0, 7200}));
}

TEST_F(TextObjectImport, BlockNamesAndUserParameter) {
    // "end:Anything" closes the Events block because the name after End is not compared. Begin and
    // End are matched in any case. The user found for one block must not reach the next, which the
    // third block checks after "b".
    Import(
        "BEGIN;user=u7:Events\nTitle:One\nend:Anything\n"
        "begin;user=a;user=b:Events\nTitle:Two\nEnd:Events\n"
        "Begin;user:Events\nEnd:Events\n");
    ASSERT_EQ(view.stored.size(), 3u);
    EXPECT_EQ(view.stored[0].container, ZepString(u"Client.Rights.Events"));
    EXPECT_EQ(view.stored[0].calendarUid, ZepString(u"u7"));
    EXPECT_EQ(view.Object<TwEvent>(0).Title, ZepString(u"One"));
    EXPECT_EQ(view.stored[1].calendarUid, ZepString(u"b")) << "the last user parameter";
    EXPECT_EQ(view.stored[2].calendarUid, ZepString()) << "a user parameter without a value";
}

TEST_F(TextObjectImport, ValueForms) {
    // The first seven lines set a value. 23:30 with +0100 wraps to 00:30 on the same date, and a
    // missing offset field counts as 0, so +01 gives 13:00. The last three fail in the date (seven
    // digits and a T) or in the time (four digits, or none) and leave StartDate at its default.
    struct Case {
        const char* line;
        DateTime start;  // the event's StartDate afterwards
    } dates[] = {
        {"StartDate:20000101T120000+0130", {CalDate(2000, 1, 1), ClockTime(13, 30)}},
        {"StartDate:20000101T120000-0130", {CalDate(2000, 1, 1), ClockTime(10, 30)}},
        {"StartDate:20000101T120000Z", {CalDate(2000, 1, 1), ClockTime(12, 0)}},
        {"StartDate:20000101T120000", {CalDate(2000, 1, 1), ClockTime(12, 0)}},
        {"StartDate:20000101T233000+0100", {CalDate(2000, 1, 1), ClockTime(0, 30)}},
        {"StartDate:20000101T120000+01", {CalDate(2000, 1, 1), ClockTime(13, 0)}},
        {"StartDate:20000101T120000-", {CalDate(2000, 1, 1), ClockTime(12, 0)}},
        {"StartDate:2000010T120000", {}},
        {"StartDate:20000101T1200", {}},
        {"StartDate:20000101", {}},
    };
    for (const Case& c : dates) {
        view.stored.clear();
        Import(std::string("Begin:Events\n") + c.line + "\nEnd:Events\n");
        ASSERT_EQ(view.stored.size(), 1u);
        EXPECT_EQ(view.Object<TwEvent>(0).StartDate, c.start) << c.line;
    }

    view.stored.clear();
    // "TRUE" matches in any case, while "yes" is not "true" and reads as 0. The byte E9 is an e
    // with acute accent in Windows-1252. The second reminder has no sign, so its 3 is taken as the
    // sign character and 600 is left.
    Import(
        "Begin:Events\nDayEvent:TRUE\nBusyType:2\nLocation:Caf\xe9\n"
        "Begin:Reminders\nOffset:-3600\nEnd:Reminders\n"
        "Begin:Reminders\nOffset:3600\nEnd:Reminders\n"
        "End:Events\n"
        "Begin:Events\nDayEvent:yes\nEnd:Events\n");
    ASSERT_EQ(view.stored.size(), 2u);
    const TwEvent event = view.Object<TwEvent>(0);
    EXPECT_EQ(event.DayEvent, 1);
    EXPECT_EQ(event.BusyType, 2);
    EXPECT_EQ(event.Location, ZepString(u"Caf\u00e9")) << "text encoding 1";
    ASSERT_EQ(event.Reminders.GetLength(), 2u);
    EXPECT_EQ(event.Reminders.At<TwReminder>(0).Offset, (TwDuration{0, 3600}));
    EXPECT_EQ(event.Reminders.At<TwReminder>(1).Offset, (TwDuration{0, 600}))
        << "the first character is always the sign";
    EXPECT_EQ(view.Object<TwEvent>(1).DayEvent, 0);
}

TEST_F(TextObjectImport, LanguageVariants) {
    const std::string text =
        "Begin:TimeZones\nDescription:Y\nDescription[01]:X\nDescription[4]:Z\nEnd:TimeZones\n";
    // With "01" the suffixed line comes after the plain one and replaces Y by X. With "49" neither
    // suffix matches: "[4]" is compared by its two characters "4]", so Y stays.
    for (const char* code : {"01", "49"}) {
        FakeDataView local;
        TwTextObjectImporter importer(local, code);
        MemoryStream stream = StreamOf(text);
        TwReadTextObjects(importer, stream);
        ASSERT_EQ(local.stored.size(), 1u);
        EXPECT_EQ(local.Object<TwTimeZone>(0).Description,
                  ZepString(std::string(code) == "01" ? u"X" : u"Y"))
            << code;
    }
    EXPECT_EQ(TwTextObjectImporter::SystemLanguageCode(), "01");
}

TEST_F(TextObjectImport, ObjectImportFillsTheGivenObject) {
    TwResource user = TwResource::NewUser();
    // Both top-level blocks write into the same user, although "Anything" names no class. "a,b"
    // reaches the importer as two values and "c" as a third, each appended to Categories.
    MemoryStream stream = StreamOf(
        "Begin:Resources\nName:Anne\nCategories:a,b\nCategories:c\n"
        "Begin:DefaultRights\nViewPrivate:2\nEnd:DefaultRights\n"
        "Begin:UserRights\nResourceUid:u1\nEnd:UserRights\n"
        "End:Resources\nBegin:Anything\nLogin:anne\n");
    TwImportTextObjectsForUser(stream, user);
    EXPECT_EQ(user.Name, ZepString(u"Anne"));
    // Properties are written straight into the target as lines arrive, so this needs no End.
    EXPECT_EQ(user.Login, ZepString(u"anne")) << "a block left open still applies";
    ASSERT_EQ(user.Categories.GetLength(), 3u);
    EXPECT_EQ(user.Categories.At<ZepString>(1), ZepString(u"b"));
    EXPECT_EQ(user.DefaultRights.ViewPrivate, 2);
    ASSERT_EQ(user.UserRights.GetLength(), 1u);
    EXPECT_EQ(user.UserRights.At<TwAccessRights>(0).ResourceUid, ZepString(u"u1"));
}

TEST_F(TextObjectImport, InputThatNamesNothingIsIgnored) {
    // Each ignored Begin has to be matched by its own End, or the lines after it would be lost:
    // Title:kept is applied only when the blocks Title and Nowhere have both been closed again. An
    // empty name leads to the class name "Tw". The last Events block has no End, and a top-level
    // object is stored only at its End.
    Import(
        "Title:outside\nEnd:nothing open\n"
        "Begin:Nonsense\nTitle:x\nBegin:Deeper\nEnd:Deeper\nEnd:Nonsense\n"
        "Begin:Durations\nEnd:Durations\n"
        "Begin:\nEnd:\n"
        "Begin:Events\nNoSuchProperty:1\nBegin:Title\nDayEvent:true\nEnd:Title\n"
        "Begin:Nowhere\nEnd:Nowhere\nTitle:kept\nEnd:Events\n"
        "Begin:Calendars\nEnd:Calendars\n"
        "Begin:Events\nTitle:never closed\n");
    ASSERT_EQ(view.stored.size(), 2u);
    const TwEvent event = view.Object<TwEvent>(0);
    EXPECT_EQ(event.Title, ZepString(u"kept"));
    EXPECT_EQ(event.DayEvent, 0) << "lines of a block on a text property are ignored";
    EXPECT_EQ(view.stored[1].container, ZepString(u"Client.Rights.Calendars"));
    // A block without lines is still stored, as an insert that carries no property values.
    EXPECT_TRUE(view.stored[1].values.IsEmpty());
}

TEST_F(TextObjectImport, DataViewFailureEndsTheImport) {
    // The first event is accepted, the second makes the view throw, and the exception leaves the
    // import before the third is stored.
    view.failAfter = 1;
    EXPECT_THROW(Import("Begin:Events\nTitle:a\nEnd:Events\n"
                        "Begin:Events\nTitle:b\nEnd:Events\n"
                        "Begin:Events\nTitle:c\nEnd:Events\n"),
                 std::runtime_error);
    ASSERT_EQ(view.stored.size(), 1u) << "what was stored stays stored";
    EXPECT_EQ(view.Object<TwEvent>(0).Title, ZepString(u"a"));
}

TEST_F(TextObjectImport, DeepNestingIsBounded) {
    std::string text = "Begin:Events\n";
    // 100000 levels exceed kMaxDepth, 65535, so the deepest blocks at least are only counted. The
    // equal number of End lines has to bring that count back to 0 and leave the event innermost,
    // or Title:after would not reach it.
    for (int i = 0; i < 100000; ++i)
        text += "Begin:Reminders\n";
    for (int i = 0; i < 100000; ++i)
        text += "End:Reminders\n";
    text += "Title:after\nEnd:Events\n";
    Import(text);
    ASSERT_EQ(view.stored.size(), 1u);
    EXPECT_EQ(view.Object<TwEvent>(0).Title, ZepString(u"after"));
}

}  // namespace
