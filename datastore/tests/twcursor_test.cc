/*
 * Checks three kinds of cursor over a calendar's rows: a snapshot that keeps its first answer, a
 * live one that follows edits, and an append cursor that starts empty and takes new rows. The
 * fixture stores three tasks through a data view, and the task cursors are made on that same view.
 * Events for edits arrive through posted jobs, so a test edits, calls Pump, and then takes the
 * logged lines, in that order. The last test needs no cursor and checks how single values are
 * turned into text.
 */
#include "datastore/twcursor.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "datastore/browsermodel.h"
#include "datastore/tests/dataviewtestsupport.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/propertyset.h"
#include "options/browserconfig.h"
#include "options/registration.h"
#include "platform/win/uiapplication.h"
#include "platform/zep/zepexception.h"

namespace viewtest {
namespace {

// Writes every event as "<kind> <row>".
class CursorLog final : public ZepObject, public TwCursorListener {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
    void disposing(const ZepEventObject&) override {}
    void notify(const TwCursorEvent& event) override {
        // As the tests below use it, kind 1 announces a whole new answer, 2 an added row, 3 a
        // removed one and 4 a changed one. The row is the index at the time of that event, so "2
        // 5" is a row added at index 5.
        lines.push_back(std::to_string(event.Kind) + " " + std::to_string(event.Row));
    }
    // Swapping empties the log, so the next Take returns just what came after this one.
    Lines Take() {
        Lines out;
        out.swap(lines);
        return out;
    }
    Lines lines;
};

// Writes every change of a row's property as "<name> <old> -> <new>".
class RowLog final : public ZepObject, public ZepPropertyChangeListener {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
    void PropertyChange(const ZepPropertyChangeEvent& event) override;
    Lines lines;
};

inline TwSequence Strings(std::initializer_list<const char16_t*> texts) {
    TwSequence s(TwUStringType::Instance());
    for (const char16_t* t : texts) {
        const ZepString text(t);
        s.InsertCopy(s.GetLength(), &text);
    }
    return s;
}
// The order of the pairs is the order of the keys, and true means rising: {Priority, true} puts 1
// before 4.
inline TwSequence Keys(std::initializer_list<std::pair<const char16_t*, bool>> keys) {
    TwSequence s(TwSortInfo::StaticClass());
    for (const auto& [field, ascending] : keys) {
        const TwSortInfo info(field, ascending);
        s.InsertCopy(s.GetLength(), &info);
    }
    return s;
}

// The types are compared by the address of their descriptions. A value of another type gives an
// empty string, so the row log would show a changed number as blank on both sides.
inline ZepString StringOf(const ZepAny& value) {
    return &value.Type() == &ZepTypeInfo::ForString() ? *static_cast<const ZepString*>(value.Data())
                                                      : ZepString();
}

void RowLog::PropertyChange(const ZepPropertyChangeEvent& event) {
    lines.push_back(event.PropertyName.ToUtf8() + " " + StringOf(event.OldValue).ToUtf8() + " -> " +
                    StringOf(event.NewValue).ToUtf8());
}

class CursorTest : public DataViewTest {
  protected:
    void SetUp() override {
        DataViewTest::SetUp();
        TwRegisterOptionClasses();
        Pump();
        TwSetJobQueue(&queue);
        view = View(u"anna");
        view->setTimeZone(u"cet");
        AddTask(u"report", u"Write report", 2, u"work");
        AddTask(u"milk", u"Buy milk", 4, u"home");
        AddTask(u"trip", u"Plan trip", 1, u"home");
    }
    void TearDown() override {
        // Jobs still posted run while the queue and the view exist. The queue is a member of this
        // fixture, so the global pointer to it is reset before it is destroyed.
        Pump();
        TwSetJobQueue(nullptr);
        view = nullptr;
        DataViewTest::TearDown();
    }
    static size_t Pump() { return UiApplication::Instance().PumpUserEvents(); }

    void AddTask(const char16_t* uid, const char16_t* title, uint16_t priority,
                 const char16_t* category) {
        view->updateContainer(u"Client.Rights.Tasks", u"anna",
                              Updates({Update(kTwUpdateInsert, u"",
                                              {{u"Uid", Text(uid)},
                                               {u"Title", Text(title)},
                                               {u"Priority", UInt16(priority)},
                                               {u"Categories", Text(category)}})}));
    }
    void SetTitle(const char16_t* uid, const char16_t* title) {
        view->updateContainer(u"Client.Rights.Tasks", u"anna",
                              Updates({Update(kTwUpdateModify, uid, {{u"Title", Text(title)}})}));
    }
    // Asks the same question for both kinds: with a listener the cursor is live, without one it is
    // a snapshot. Tasks are grouped by category and sorted by priority within each group, which
    // gives five rows: home, Plan trip, Buy milk, work, Write report.
    ZepRef<TwCursor> TaskCursor(ZepRef<TwCursorListener> listener = nullptr) {
        const TwSequence fields = Strings({u"Title", u"Priority", u"Categories"});
        const TwSequence filter(TwPropertyQuery::StaticClass());
        const TwSequence sorting = Keys({{u"Priority", true}});
        const TwSequence grouping = Keys({{u"Categories", true}, {u"NoSuchField", true}});
        if (listener)
            return TwCursor::MakeLive(view, u"Client.Rights.Tasks", u"anna", fields, filter,
                                      sorting, grouping, listener);
        return TwCursor::MakeSnapshot(view, u"Client.Rights.Tasks", u"anna", fields, filter,
                                      sorting, grouping);
    }
    // "<position> <column 0> | <column 1> | <Title>" of every row.
    static Lines Rows(TwCursor& c) {
        // Walking the rows moves the cursor and leaves it on the last one. The position is 0 on a
        // group row and 1 on the tasks under it, so it tells the level and not the row number. The
        // columns begin with the grouping and sorting keys, here category and priority, whatever
        // the order of the requested fields.
        Lines out;
        for (uint16_t i = 0; i < c.GetRowCount(); ++i) {
            c.MoveTo(i);
            out.push_back(std::to_string(c.GetPosition()) + " " + c.GetColumnText(0).ToUtf8() +
                          " | " + c.GetColumnText(1).ToUtf8() + " | " +
                          c.GetPropertyText(u"Title").ToUtf8());
        }
        return out;
    }

    TwPostedJobQueue queue;
    ZepRef<ScheduleDataView> view;
};

TEST_F(CursorTest, SnapshotIsSortedAndGroupedAndKeepsItsAnswer) {
    ZepRef<TwCursor> cursor = TaskCursor();
    const Lines rows = {
        "0 home | 1 - Highest | Plan trip",  // group row: its first task's values
        "1 home | 1 - Highest | Plan trip", "1 home | 4 - Low | Buy milk",
        "0 work | 2 - High | Write report", "1 work | 2 - High | Write report",
    };
    EXPECT_EQ(Rows(*cursor.Get()), rows);
    // Categories and Priority remain; NoSuchField would have made it three.
    EXPECT_EQ(cursor->GetModel().GetKeyCount(), 2u) << "the unknown grouping field is dropped";

    SetTitle(u"milk", u"Buy oat milk");
    AddTask(u"late", u"Late task", 3, u"work");
    Pump();
    EXPECT_EQ(Rows(*cursor.Get()), rows) << "another edit leaves the snapshot as it was";

    EXPECT_EQ(cursor->GetPropertyLabel(u"DueDate"), ZepString(u"Due"));
    EXPECT_EQ(cursor->GetPropertyLabel(u"Nonsense"), ZepString(u"Not found"));
    // There is no row 99, and the move is dropped. The last call of Rows left the cursor on row 4,
    // so the title is still Write report.
    cursor->MoveTo(99);
    EXPECT_EQ(cursor->GetPropertyText(u"Title"), ZepString(u"Write report")) << "ignored";
}

TEST_F(CursorTest, LiveCursorFollowsTheCalendar) {
    ZepRef<CursorLog> log = ZepRef<CursorLog>::Make();
    ZepRef<TwCursor> cursor = TaskCursor(log);
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"1 0"})) << "the first answer, sorted once";
    EXPECT_EQ(cursor->GetRowCount(), 5);

    // Priority 3 sorts after Write report with 2 inside work, so the task lands at index 5, behind
    // home with its two tasks and work with its one.
    AddTask(u"late", u"Late task", 3, u"work");
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"2 5"}));
    EXPECT_EQ(cursor->GetRowCount(), 6);
    SetTitle(u"milk", u"Buy oat milk");
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"4 2"}));
    cursor->MoveTo(2);
    EXPECT_EQ(cursor->GetPropertyText(u"Title"), ZepString(u"Buy oat milk"));

    cursor->DeleteRow();
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"3 2"}));
    EXPECT_EQ(cursor->GetRowCount(), 5);
    // Deleting marks the stored task: it can still be found by its uid and has Removed set.
    EXPECT_TRUE(db->GetContainer(u"Tasks", u"anna")->FindByUid(u"milk")->Removed);

    // An edit of the current row goes back through the data view.
    cursor->MoveTo(1);
    // Setting a value does not mark the row as modified, and Commit then leaves the storage alone.
    // The second attempt calls SetModified before Commit, which writes the title and clears the
    // mark.
    cursor->SetPropertyValue(u"Title", ZepAny(ZepString(u"Plan the trip")));
    cursor->Commit();
    EXPECT_EQ(static_cast<TwTask*>(db->GetContainer(u"Tasks", u"anna")->FindByUid(u"trip"))->Title,
              ZepString(u"Plan trip"))
        << "not marked modified: nothing written";
    cursor->SetPropertyValue(u"Title", ZepAny(ZepString(u"Plan the trip")));
    cursor->SetModified();
    cursor->Commit();
    EXPECT_FALSE(cursor->IsModified());
    EXPECT_EQ(static_cast<TwTask*>(db->GetContainer(u"Tasks", u"anna")->FindByUid(u"trip"))->Title,
              ZepString(u"Plan the trip"));
}

TEST_F(CursorTest, UngroupedLiveCursorPlacesRowsAsAFreshSortWould) {
    const TwSequence fields = Strings({u"Title", u"Priority"});
    const TwSequence filter(TwPropertyQuery::StaticClass());
    const TwSequence sorting = Keys({{u"Priority", true}});
    const TwSequence none(TwSortInfo::StaticClass());
    ZepRef<CursorLog> log = ZepRef<CursorLog>::Make();
    ZepRef<TwCursor> cursor = TwCursor::MakeLive(view, u"Client.Rights.Tasks", u"anna", fields,
                                                 filter, sorting, none, log);
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"1 0"}));

    // The rows start as trip, report, milk. The first insert goes to index 1, the second to 0, and
    // the third to 5, because each index counts the rows added before it. One Pump delivers the
    // three events in the order of the edits.
    AddTask(u"trip2", u"Plan second trip", 1, u"home");  // after the equal one
    AddTask(u"urgent", u"Urgent", 0, u"work");           // first
    AddTask(u"later", u"Later", 9, u"home");             // last
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"2 1", "2 0", "2 5"}));
    // The report now follows Urgent and the two trips, hence index 3.
    view->updateContainer(u"Client.Rights.Tasks", u"anna",
                          Updates({Update(kTwUpdateRemove, u"report", {})}));
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"3 3"}));

    const Lines placed = Rows(*cursor.Get());
    // Rebuild sorts from scratch and announces a whole answer without a Pump. The rows placed one
    // by one were listed before it, so a wrong place, or another order among equal priorities,
    // would show as a difference.
    cursor->GetModel().Rebuild();
    EXPECT_EQ(placed, Rows(*cursor.Get())) << "the rows a full sort makes";
    EXPECT_EQ(log->Take(), (Lines{"1 0"}));
    Lines titles;
    for (uint16_t i = 0; i < cursor->GetRowCount(); ++i) {
        cursor->MoveTo(i);
        titles.push_back(cursor->GetPropertyText(u"Title").ToUtf8());
    }
    EXPECT_EQ(titles, (Lines{"Urgent", "Plan trip", "Plan second trip", "Buy milk", "Later"}));
}

TEST_F(CursorTest, AppendCursorInsertsNewRows) {
    ZepRef<TwCursor> cursor =
        TwCursor::MakeAppend(view, u"Client.Rights.Tasks", u"anna", Strings({u"Title"}));
    EXPECT_EQ(cursor->GetRowCount(), 0);
    cursor->NewRow();
    const ZepString uid = StringOf(cursor->GetPropertyValue(u"Uid"));
    EXPECT_FALSE(uid.IsEmpty()) << "Uid was added to the fields: the cursor makes one";
    cursor->SetPropertyValue(u"Title", ZepAny(ZepString(u"Call the plumber")));
    // A new row is stored by Commit without SetModified, unlike a change to an existing row.
    cursor->Commit();
    auto* task = static_cast<TwTask*>(db->GetContainer(u"Tasks", u"anna")->FindByUid(uid));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Title, ZepString(u"Call the plumber"));
    EXPECT_EQ(task->OwnerUid, ZepString(u"anna"));

    ZepRef<TwCursor> withUid =
        TwCursor::MakeAppend(view, u"Client.Rights.Tasks", u"anna", Strings({u"Uid", u"Title"}));
    // With Uid among the requested fields the cursor makes none, so the value stays empty until
    // the caller sets it.
    withUid->NewRow();
    EXPECT_TRUE(StringOf(withUid->GetPropertyValue(u"Uid")).IsEmpty()) << "left to the caller";
}

// The current row is compared with what it held only for its listeners: with one, moving
// and starting a new row tell it what changed; without, the row changes all the same.
TEST_F(CursorTest, RowListenersHearMovesAndNewRows) {
    ZepRef<TwCursor> cursor = TaskCursor();
    cursor->MoveTo(1);
    ZepRef<RowLog> log(new RowLog);
    cursor->AddPropertyChangeListener(u"Title", log.Get());
    cursor->MoveTo(2);
    // Moving to the row already held changes nothing and adds no line. The move to row 4 comes
    // after the listener is gone and is silent too, which leaves one line in all.
    cursor->MoveTo(2);
    cursor->RemovePropertyChangeListener(u"Title", log.Get());
    cursor->MoveTo(4);
    EXPECT_EQ(log->lines, (Lines{"Title Plan trip -> Buy milk"}));
    EXPECT_EQ(cursor->GetPropertyText(u"Title"), ZepString(u"Write report"));

    ZepRef<TwCursor> append =
        TwCursor::MakeAppend(view, u"Client.Rights.Tasks", u"anna", Strings({u"Title"}));
    append->AddPropertyChangeListener(u"", log.Get());
    log->lines.clear();
    append->NewRow();
    const ZepString uid = StringOf(append->GetPropertyValue(u"Uid"));
    append->SetPropertyValue(u"Title", ZepAny(ZepString(u"Water plants")));
    append->Commit();
    append->NewRow();
    const ZepString next = StringOf(append->GetPropertyValue(u"Uid"));
    // The first NewRow gives just the Uid line, as the title was blank before and stays so. Commit
    // adds no line. The second NewRow replaces the uid and clears the title, which gives the last
    // two.
    EXPECT_EQ(log->lines,
              (Lines{"Uid  -> " + uid.ToUtf8(), "Title  -> Water plants",
                     "Uid " + uid.ToUtf8() + " -> " + next.ToUtf8(), "Title Water plants -> "}));
    append->RemovePropertyChangeListener(u"", log.Get());
    append->NewRow();
    EXPECT_NE(StringOf(append->GetPropertyValue(u"Uid")), next) << "a new row without listeners";
    auto* task = static_cast<TwTask*>(db->GetContainer(u"Tasks", u"anna")->FindByUid(uid));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Title, ZepString(u"Water plants"));
}

TEST_F(CursorTest, EventColumnsShowDatesAndLabels) {
    ZepRef<TwCursor> cursor = TwCursor::MakeSnapshot(
        view, u"Client.Rights.Events", u"anna", Strings({u"Title", u"StartDate", u"AccessLevel"}),
        TwSequence(TwPropertyQuery::StaticClass()),
        Keys({{u"StartDate", true}, {u"AccessLevel", true}}),
        TwSequence(TwSortInfo::StaticClass()));
    ASSERT_EQ(cursor->GetRowCount(), 1);
    cursor->MoveTo(0);
    // Column 0 is StartDate and column 1 is AccessLevel because they are the sort keys, although
    // Title was requested first.
    EXPECT_EQ(cursor->GetColumnText(0), ZepString(u"2026-06-01 / 09:00"));
    EXPECT_EQ(cursor->GetColumnText(1), ZepString(u"Public"));
    EXPECT_EQ(cursor->GetPropertyLabel(u"StartDate"), ZepString(u"Start"));
    EXPECT_EQ(cursor->GetPropertyText(u"Nonsense"), ZepString());
}

// A listing longer than a one-shot answer or a 16-bit count: both kinds of cursor hold every
// event, the wide count and index reach them all, and the face's count says "65,535 or more".
TEST_F(CursorTest, CursorsListEveryEntryOfALongCalendar) {
    // Just above 65,535, the largest 16-bit number. The events go straight into the storage in one
    // bulk insert, before a cursor exists.
    constexpr size_t kMany = 66000;
    TwStorageContainer* events = db->GetContainer(u"Events", u"anna");
    std::vector<TwSequence> all;
    all.reserve(kMany);
    for (size_t i = 0; i < kMany; ++i) {
        char name[16];
        // Padding to five digits makes the order of the texts equal to the order of the numbers,
        // so many65999 is the greatest of the new titles. Nine characters and the ending zero fit
        // the buffer.
        std::snprintf(name, sizeof name, "many%05zu", i);
        TwSequence& values = all.emplace_back(TwPropertyValue::StaticClass());
        TwAddPropertyValue(values, u"Uid", Text(ZepString::FromUtf8(name)));
        TwAddPropertyValue(values, u"OwnerUid", Text(u"anna"));
        TwAddPropertyValue(values, u"Title", Text(ZepString::FromUtf8(name)));
        TwAddPropertyValue(values, u"StartDate", Moment(At(2026, 7, 1, 9)));
        TwAddPropertyValue(values, u"EndDate", Moment(At(2026, 7, 1, 10)));
        events->PrepareValues(values);
    }
    const std::vector<TwObject*> kept = events->InsertAll(all);
    ASSERT_EQ(std::count(kept.begin(), kept.end(), nullptr), 0);
    const size_t total = kMany + 1;  // and the fixture's own event

    const TwSequence fields = Strings({u"Title", u"StartDate"});
    const TwSequence filter(TwPropertyQuery::StaticClass());
    // The fixture's event first (a month earlier), then the new ones by falling title.
    const TwSequence byTitle = Keys({{u"StartDate", true}, {u"Title", false}});
    const TwSequence none(TwSortInfo::StaticClass());
    ZepRef<CursorLog> log = ZepRef<CursorLog>::Make();
    ZepRef<TwCursor> live = TwCursor::MakeLive(view, u"Client.Rights.Events", u"anna", fields,
                                               filter, byTitle, none, log);
    Pump();
    EXPECT_EQ(log->Take(), (Lines{"1 0"}));
    ZepRef<TwCursor> snapshot = TwCursor::MakeSnapshot(view, u"Client.Rights.Events", u"anna",
                                                       fields, filter, byTitle, none);
    for (TwCursor* cursor : {live.Get(), snapshot.Get()}) {
        // Cut to 16 bits, this count of 66,001 would come out as 465.
        ASSERT_EQ(cursor->GetRowCountWide(), total);
        // The 16-bit face refuses rather than cut the listing.
        EXPECT_THROW(cursor->GetRowCount(), ZepRuntimeException);
        std::set<std::string> titles;
        for (size_t i = 0; i < cursor->GetRowCountWide(); ++i) {
            cursor->MoveToWide(i);
            titles.insert(cursor->GetPropertyText(u"Title").ToUtf8());
        }
        // The set drops repeats, so reaching the total proves that no row was skipped or shown
        // twice.
        EXPECT_EQ(titles.size(), total);
        EXPECT_EQ(titles.count("many65999"), 1u);
        // Beyond the 16-bit rows, in the sorted order.
        cursor->MoveToWide(total - 1);
        // Index 0 is the fixture's event, so index i holds the number 66,000 - i: index 66,000 has
        // many00000 and index 1 has many65999.
        EXPECT_EQ(cursor->GetColumnText(1), ZepString(u"many00000"));
        cursor->MoveTo(1);
        EXPECT_EQ(cursor->GetColumnText(1), ZepString(u"many65999"));
    }

    // The live cursor tells where a row beyond the 16-bit ones comes: last, a day later.
    view->updateContainer(u"Client.Rights.Events", u"anna",
                          Updates({Update(kTwUpdateInsert, u"",
                                          {{u"Uid", Text(u"first")},
                                           {u"Title", Text(u"later")},
                                           {u"StartDate", Moment(At(2026, 7, 2, 9))},
                                           {u"EndDate", Moment(At(2026, 7, 2, 10))}})}));
    Pump();
    // The new event becomes the last row, whose index equals the old count of 66,001. The snapshot
    // keeps that count.
    EXPECT_EQ(log->Take(), (Lines{"2 " + std::to_string(total)}));
    EXPECT_EQ(live->GetRowCountWide(), total + 1);
    EXPECT_EQ(snapshot->GetRowCountWide(), total);
}

TEST(FormatPropertyValueTest, TextsByType) {
    // There is no fixture here, so the test registers the types and option classes itself.
    RegisterAll();
    TwRegisterOptionClasses();
    TwSequence names(TwUStringType::Instance());
    for (const char16_t* n : {u"a", u"b"}) {
        const ZepString s(n);
        names.InsertCopy(names.GetLength(), &s);
    }
    const CalDate day(2026, 12, 24);
    const double number = 1.5;
    // The container matters where a number has a list of labels: priority 5 reads differently for
    // tasks and for events. For dates and lists of texts the type of the value decides, which is
    // why the container can be x. A double and an empty value both give an empty text instead of
    // an error.
    const struct {
        const char* name;
        const char16_t* container;
        const char16_t* property;
        TwAny value;
        const char16_t* expected;
    } cases[] = {
        {"text", u"Client.Rights.Tasks", u"Title", Text(u"Hi"), u"Hi"},
        {"task priority", u"Client.Rights.Tasks", u"Priority", UInt16(5), u"5 - Lowest"},
        {"event priority", u"Client.Rights.Events", u"Priority", UInt16(5), u"Lowest"},
        {"number outside the list", u"Client.Rights.Events", u"Priority", UInt16(9), u"Not found"},
        {"number without a list", u"Client.Rights.Events", u"Count", UInt16(42), u"42"},
        {"date and time", u"x", u"StartDate", Moment(At(2026, 6, 1, 9, 5)), u"2026-06-01 / 09:05"},
        {"date", u"x", u"DueDate", Day(day), u"2026-12-24"},
        {"texts", u"x", u"Names", TwAny(&names, names.GetElementType()->GetSequenceType()),
         u"a, b"},
        {"other", u"x", u"Ratio", TwAny(&number, TwDoubleType::Instance()), u""},
        {"empty", u"x", u"Title", TwAny(), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TwFormatPropertyValue(c.container, c.property, c.value).ToUtf8(),
                  ZepString(c.expected).ToUtf8())
            << c.name;
}

}  // namespace
}  // namespace viewtest
