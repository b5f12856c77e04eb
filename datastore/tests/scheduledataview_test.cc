/*
 * Exercises ScheduleDataView the way a client uses it: log in, write with updateContainer, and
 * read with query for one answer or createQuery for a live one. View() gives a view nobody has
 * logged in to, while View(uid) gives one already logged in as that user. Chains are named from
 * the outermost layer inwards, so Client.Rights.Events and Rights.Events reach the same stored
 * events with different rules. Results are checked in the answer, in the lines a QueryLog
 * collects, or in the stored containers of db. Open() starts again on the calendar file in dir_,
 * so a test that needs a new calendar removes that file first.
 */
#include <functional>

#include "datastore/tests/dataviewtestsupport.h"

namespace viewtest {
namespace {

// The first view on a new file imports the default calendar: time zones, users and the event
// welcome. A second start on the same file must add nothing.
TEST_F(DataViewTest, NewCalendarIsFilledOnceFromTheDefaultCalendar) {
    ZepRef<ScheduleDataView> view = View();
    EXPECT_EQ(view->GetBootstrapResult(), TwBootstrapResult::kImported);
    EXPECT_EQ(db->GetTimeZones().GetCount(), 2u);
    ASSERT_NE(Resource(u"anna"), nullptr);
    EXPECT_TRUE(TwIsPasswordHash(Resource(u"anna")->Password)) << "stored as its hash";
    ASSERT_NE(Resource(u"admin"), nullptr);
    // The bootstrap resource is still stored and is only marked as removed, because the import
    // brought a user who can log in.
    EXPECT_TRUE(Resource(u"admin")->Removed);
    auto* welcome =
        static_cast<TwEvent*>(db->GetContainer(u"Events", u"anna")->FindByUid(u"welcome"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->OwnerUid, ZepString(u"anna")) << "the calendar owns its items";

    // The file is kept this time, so the calendar opens with its content and the view finds
    // nothing to import.
    Open();
    // Counted after the reopening but before a view is made, so a second import would show as a
    // difference.
    const size_t resources = db->GetResources().GetCount();
    EXPECT_EQ(View()->GetBootstrapResult(), TwBootstrapResult::kNotNeeded);
    EXPECT_EQ(db->GetResources().GetCount(), resources);
}

// After the import no way of logging in accepts admin, not even LoginTrusted, which asks for no
// password.
TEST_F(DataViewTest, BootstrapResourceCannotLogIn) {
    ZepRef<ScheduleDataView> view = View();
    EXPECT_THROW(view->login(u"admin", u""), AccessDeniedException);
    EXPECT_THROW(view->loginByUid(u"admin", u""), AccessDeniedException);
    EXPECT_THROW(view->LoginTrusted(u"admin"), AccessDeniedException);
    EXPECT_FALSE(view->IsLoggedIn());
    // The refusals above do not make anna wait, and a view that has refused a login can still be
    // used for the next one.
    view->login(u"anna", u"anna-secret");
    EXPECT_EQ(view->GetUserUid(), ZepString(u"anna"));
}

// Without a default calendar nothing is imported and the bootstrap resource stays in force. As no
// marker is written, a later start can still import.
TEST_F(DataViewTest, MissingDefaultCalendarIsReportedAndLeavesTheFileNew) {
    // Removes the calendar file, so that the next Open starts a new one.
    std::filesystem::remove(dir_ / "schedule.cal");
    Open(FixturePath("no-such-defcal.txt"));
    EXPECT_EQ(View()->GetBootstrapResult(), TwBootstrapResult::kMissingDefault);
    EXPECT_EQ(db->GetTimeZones().GetCount(), 0u);
    ASSERT_NE(Resource(u"admin"), nullptr);
    EXPECT_FALSE(Resource(u"admin")->Removed);
    EXPECT_FALSE(HasMarker()) << "the next start tries again";

    // This start has a default calendar again, and the file left by the failed one still counts as
    // new.
    Open();
    EXPECT_EQ(View()->GetBootstrapResult(), TwBootstrapResult::kImported);
}

// Here the import succeeds and is marked as done, but it brings nobody who can log in, so admin
// must not be retired yet.
TEST_F(DataViewTest, BootstrapResourceStaysUntilSomebodyCanLogIn) {
    std::filesystem::remove(dir_ / "schedule.cal");
    Open(FixturePath("defcal-nologin.txt"));
    EXPECT_EQ(View()->GetBootstrapResult(), TwBootstrapResult::kNoLoginUser);
    EXPECT_FALSE(Resource(u"admin")->Removed);
    EXPECT_TRUE(HasMarker());

    TwSequence values = Values({{u"Uid", Text(u"zoe")}, {u"Login", Text(u"zoe")}});
    // Written straight to the stored users, as no administrator is logged in who could add zoe.
    db->GetResources().PrepareValues(values);
    db->GetResources().Insert(values);
    // The next start does not import again, but it does look for a user who can log in, finds zoe
    // and retires admin.
    Open(FixturePath("defcal-nologin.txt"));
    EXPECT_EQ(View()->GetBootstrapResult(), TwBootstrapResult::kNotNeeded);
    EXPECT_TRUE(Resource(u"admin")->Removed);
    EXPECT_EQ(db->GetTimeZones().GetCount(), 1u) << "not imported twice";
}

// Each public call has to check the login by itself, so each is tried alone on a view that has
// none.
TEST_F(DataViewTest, ViewThatIsNotLoggedInRefusesEverything) {
    ZepRef<ScheduleDataView> view = View();
    const ZepString events(u"Rights.Events");
    const ZepString anna(u"anna");
    const TwSequence none(TwPropertySetUpdate::StaticClass());
    // Handed to createQuery, so that an answer delivered in spite of the exception would show up
    // in its lines.
    ZepRef<QueryLog> log = ZepRef<QueryLog>::Make();
    // The lambdas capture by reference and run in the loop below, while the names and sequences
    // above still exist. A new call of the view needs a row of its own here.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"reflectType",
         [&] {
             TwSequence infos(TwPropertyInfo::StaticClass());
             view->reflectType(events, anna, infos);
         }},
        {"setTimeZone", [&] { view->setTimeZone(u"cet"); }},
        {"convertFromTimeZone", [&] { view->convertFromTimeZone(u"cet", DateTime::Now()); }},
        {"convertToTimeZone", [&] { view->convertToTimeZone(u"cet", DateTime::Now()); }},
        {"tryToLock", [&] { view->tryToLock(events, anna, u"welcome"); }},
        {"unlock", [&] { view->unlock(events, anna, u"welcome"); }},
        {"tryToLockContainer", [&] { view->tryToLockContainer(events, anna); }},
        {"unlockContainer", [&] { view->unlockContainer(events, anna); }},
        {"getContainerAccessMode", [&] { view->getContainerAccessMode(events, anna); }},
        {"updateContainer", [&] { view->updateContainer(events, anna, none); }},
        {"createFromTemplate",
         [&] { view->createFromTemplate(events, anna, events, anna, u"welcome", none); }},
        {"createQuery", [&] { view->createQuery(events, anna, Query({}), Names({}), log); }},
        {"releaseQuery", [&] { view->releaseQuery(0); }},
        {"query", [&] { view->query(events, anna, Query({}), Names({})); }},
        {"removeRecurrency", [&] { view->removeRecurrency(events, anna, u"welcome", u""); }},
        {"clone", [&] { view->clone(); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_THROW(call(), AccessDeniedException) << name;
    EXPECT_TRUE(log->lines.empty());
    // The refused lock calls must throw before they touch the object, so welcome is still
    // unlocked.
    EXPECT_FALSE(db->GetContainer(u"Events", u"anna")->FindByUid(u"welcome")->Locked);
}

// Failures are counted both for the login tried and for the peer that tries it, and either count
// can make the next attempt wait. The guard is shared between views, so a second view does not
// escape the wait.
TEST_F(DataViewTest, LoginChecksThePasswordAndSlowsRepeatedFailures) {
    ZepRef<ScheduleDataView> view = View();
    EXPECT_THROW(view->login(u"ben", u"wrong"), AccessDeniedException);
    EXPECT_THROW(view->login(u"ben", u""), AccessDeniedException);
    EXPECT_THROW(view->loginByUid(u"ben", u"wrong"), AccessDeniedException);
    // An unknown login is refused with the same exception as a wrong password, even if the
    // password is somebody else's.
    EXPECT_THROW(view->login(u"nobody", u"ben-secret"), AccessDeniedException);
    EXPECT_FALSE(view->IsLoggedIn());
    // Three failures in a row: the next attempt waits, even with the right password.
    EXPECT_THROW(view->login(u"ben", u"ben-secret"), AccessDeniedException);
    EXPECT_THROW(view->login(u"anna", u"anna-secret"), AccessDeniedException)
        << "the peer waits for any login";
    // The second argument is the peer's name. A new name starts without failures, which tells a
    // wait of the peer from a wait of the login.
    ZepRef<ScheduleDataView> other = View(ZepString(), u"other peer");
    EXPECT_THROW(other->login(u"ben", u"ben-secret"), AccessDeniedException)
        << "the login waits too, from any peer";
    // Neither anna's login nor this peer has failed often enough to wait, so she gets in while ben
    // is still kept out.
    other->login(u"anna", u"anna-secret");
    // Moves the clock by the longest wait there is, so both waits are over whatever their length.
    clock.Advance(TwLoginGuard::kMaxWaitMs);
    view->login(u"ben", u"ben-secret");
    EXPECT_EQ(view->GetUserUid(), ZepString(u"ben"));
    // A view already logged in can be logged in again and then belongs to the new user.
    view->loginByUid(u"anna", u"anna-secret");
    EXPECT_EQ(view->GetUserUid(), ZepString(u"anna"));
}

TEST_F(DataViewTest, PasswordChecksRunUnlockedAndTheUserIsCheckedAgainAfterwards) {
    // The check runs through the guard's runner (which lets the host lock go); whatever other
    // calls do meanwhile, only a user that is still the one checked logs in.
    int runs = 0;
    // What another call does while the host lock is let go. It is empty for the first login and
    // set by each case below.
    std::function<void()> meanwhile;
    // Stands in for the host's runner. It has to call work, since the password check happens in
    // there, and it counts how often a login comes through.
    guard->SetUnlockedRunner([&](const std::function<void()>& work) {
        ++runs;
        work();
        // Runs after the password was checked but before the login continues, which is the moment
        // at which a change could slip in.
        if (meanwhile)
            meanwhile();
    });
    ZepRef<ScheduleDataView> view = View();
    view->login(u"ben", u"ben-secret");
    EXPECT_EQ(view->GetUserUid(), ZepString(u"ben"));
    // One login goes through the runner once, so the password is not checked a second time outside
    // it.
    EXPECT_EQ(runs, 1);

    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"password changed",
         [&] {
             // Stores the hash directly, without a layer, as a change made by some other call.
             TwSequence values = Values({{u"Password", Text(TwHashPassword(u"new"))}});
             db->GetResources().PrepareValues(values);
             db->GetResources().Update(u"anna", Resource(u"anna"), values);
         }},
        {"user removed", [&] { db->GetResources().Remove(*Resource(u"anna"), false); }},
    };
    for (const Case& c : cases) {
        // The longest wait goes by and each case has a peer name of its own, so no wait left from
        // an earlier case is in play.
        clock.Advance(TwLoginGuard::kMaxWaitMs);
        meanwhile = c.change;
        ZepRef<ScheduleDataView> late = View(ZepString(), ZepString::FromUtf8(c.name));
        EXPECT_THROW(late->login(u"anna", u"anna-secret"), AccessDeniedException) << c.name;
        EXPECT_FALSE(late->IsLoggedIn()) << c.name;
        meanwhile = nullptr;
    }
}

// A password stored as plain text still logs in, and the login then replaces it by its hash.
TEST_F(DataViewTest, LegacyPlainPasswordIsHashedOnItsFirstGoodLogin) {
    // Made for its import alone, which brings the user ben; the view itself is dropped at once.
    View();
    TwSequence values = Values({{u"Password", Text(u"old-plain")}});
    db->GetResources().PrepareValues(values);
    // The stored container takes the text as it is, while the Rights layer would hash it. The
    // check below makes sure that the plain text is really there.
    db->GetResources().Update(u"ben", Resource(u"ben"), values);
    ASSERT_EQ(Resource(u"ben")->Password, ZepString(u"old-plain"));

    View()->login(u"ben", u"old-plain");
    EXPECT_TRUE(TwIsPasswordHash(Resource(u"ben")->Password));
    EXPECT_TRUE(TwVerifyPassword(Resource(u"ben")->Password, u"old-plain"));
    // The second login checks against the new hash, so the replacement has not locked ben out.
    View()->login(u"ben", u"old-plain");
}

// Updates whose values name the same properties in the same order are prepared alike; any
// other list, or the same names on another chain or after a new login, is prepared afresh.
TEST_F(DataViewTest, ValuesNamingTheSamePropertiesArePreparedAlike) {
    ZepRef<ScheduleDataView> view = View();
    view->login(u"anna", u"anna-secret");
    // One list of names, the chain it goes through and what the three events written with it
    // should hold. The rows share one view and their order matters, as each differs from the one
    // before in a single respect.
    struct Row {
        const char* name;
        const char16_t* chain;
        const char16_t* uid;
        const char16_t* first;  // two further entries: first = "1", second = "2"
        const char16_t* second;
        const char16_t* title;  // what is stored then
        const char16_t* location;
        const char16_t* description;
    };
    // In the row swapped, Location comes first and gets 1 while Title gets 2. A preparation taken
    // over from the row before would go by position and store them the other way round. Computed
    // and unknown names are dropped, so there only the Description arrives.
    const Row rows[] = {
        {"first list", u"Client.Rights.Events", u"e1", u"Title", u"Location", u"1", u"2", u""},
        {"the same names", u"Client.Rights.Events", u"e2", u"Title", u"Location", u"1", u"2", u""},
        {"swapped", u"Client.Rights.Events", u"e3", u"Location", u"Title", u"2", u"1", u""},
        {"one name other", u"Client.Rights.Events", u"e4", u"Location", u"Description", u"", u"1",
         u"2"},
        {"a computed name", u"Client.Rights.Events", u"e5", u"IsOwner", u"Description", u"", u"",
         u"2"},
        {"an unknown name", u"Client.Rights.Events", u"e6", u"Nonsense", u"Description", u"", u"",
         u"2"},
        {"same names, other chain", u"Rights.Events", u"e7", u"Nonsense", u"Description", u"", u"",
         u"2"},
        {"again on the first", u"Client.Rights.Events", u"e8", u"Title", u"Location", u"1", u"2",
         u""},
        {"after a new login", u"Client.Rights.Events", u"e9", u"Title", u"Location", u"1", u"2",
         u""},
    };
    TwStorageContainer* events = db->GetContainer(u"Events", u"anna");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Logs in again as the same user, after which nothing prepared earlier may be used,
        // although the names match those of the row before.
        if (std::string(row.name) == "after a new login")
            view->LoginTrusted(u"anna");
        // IsOwner is a truth value, so it gets one of its own type instead of the text 1.
        const TwAny one = std::u16string_view(row.first) == u"IsOwner" ? Bool(true) : Text(u"1");
        // Two updates in one call and one more in a call of its own, all alike.
        const ZepString uid(row.uid);
        const ZepString second = ZepString(row.uid) + ZepString(u"b");
        // Each row writes three events, named by its uid alone and with b and c added, so no uid
        // is used twice in the table.
        const ZepString third = ZepString(row.uid) + ZepString(u"c");
        view->updateContainer(
            row.chain, u"anna",
            Updates(
                {Update(kTwUpdateInsert, u"",
                        {{u"Uid", Text(uid)}, {row.first, one}, {row.second, Text(u"2")}}),
                 Update(kTwUpdateInsert, u"",
                        {{u"Uid", Text(second)}, {row.first, one}, {row.second, Text(u"2")}})}));
        // Sent in a second call, to show that a preparation kept from one call to the next still
        // fits.
        view->updateContainer(
            row.chain, u"anna",
            Updates({Update(kTwUpdateInsert, u"",
                            {{u"Uid", Text(third)}, {row.first, one}, {row.second, Text(u"2")}})}));
        for (const ZepString& stored : {uid, second, third}) {
            const auto* event = dynamic_cast<const TwEvent*>(events->FindByUid(stored));
            ASSERT_NE(event, nullptr) << stored.ToUtf8();
            EXPECT_EQ(event->Title, ZepString(row.title));
            EXPECT_EQ(event->Location, ZepString(row.location));
            EXPECT_EQ(event->Description, ZepString(row.description));
        }
    }
}

TEST_F(DataViewTest, LiveQueryOnRightsEventsFollowsInsertChangeAndRemoval) {
    ZepRef<ScheduleDataView> view = View();
    view->login(u"anna", u"anna-secret");
    ZepRef<QueryLog> log = ZepRef<QueryLog>::Make();
    const int32_t id =
        view->createQuery(u"Rights.Events", u"anna", Query({}), Names({u"Title"}), log);
    // Ids are slot numbers counted from 0, and this is the view's first query.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(log->Take(), (Lines{"2 welcome", "4"}));

    // Written through the client layer, which makes anna the owner.
    view->updateContainer(u"Client.Rights.Events", u"anna",
                          Updates({Update(kTwUpdateInsert, u"ignored",
                                          {{u"Uid", Text(u"lunch")},
                                           {u"Title", Text(u"Lunch")},
                                           {u"StartDate", Moment(At(2026, 6, 2, 12))},
                                           {u"EndDate", Moment(At(2026, 6, 2, 13))}})}));
    // The event was written through another chain than the one queried, and is reported because
    // both lie over the same stored container. Later reports have no end line.
    EXPECT_EQ(log->Take(), (Lines{"2 lunch"}));
    view->updateContainer(
        u"Client.Rights.Events", u"anna",
        Updates({Update(kTwUpdateModify, u"lunch", {{u"Title", Text(u"Late lunch")}})}));
    // The report names Title, which is both changed and asked for.
    EXPECT_EQ(log->Take(), (Lines{"3 lunch Title"}));
    view->updateContainer(u"Client.Rights.Events", u"anna",
                          Updates({Update(kTwUpdateRemove, u"lunch")}));
    EXPECT_EQ(log->Take(), (Lines{"1 lunch"}));

    view->releaseQuery(id);
    // Changes an object the query was showing, so silence afterwards means that the query is
    // really gone.
    view->updateContainer(
        u"Rights.Events", u"anna",
        Updates({Update(kTwUpdateModify, u"welcome", {{u"Title", Text(u"Hi")}})}));
    EXPECT_TRUE(log->Take().empty()) << "released";
    EXPECT_EQ(view->createQuery(u"Rights.Events", u"anna", Query({}), Names({}), log), 0)
        << "the free slot is used again";
    const Lines first = log->Take();
    // The first answer ends once, and nothing follows the end line.
    EXPECT_EQ(std::count(first.begin(), first.end(), "4"), 1);
    EXPECT_EQ(first.back(), "4");
}

// A private event of anna's must not reach ben by a query, by a live query, or by the report of a
// later change.
TEST_F(DataViewTest, RecordsTheUserMayNotSeeAreNeverAnswered) {
    ZepRef<ScheduleDataView> anna = View(u"anna");
    anna->updateContainer(u"Rights.Events", u"anna",
                          Updates({Update(kTwUpdateInsert, u"",
                                          {{u"Uid", Text(u"secret")},
                                           {u"Title", Text(u"Doctor")},
                                           {u"AccessLevel", UInt16(kTwAccessPrivate)}})}));
    ASSERT_NE(db->GetContainer(u"Events", u"anna")->FindByUid(u"secret"), nullptr);

    ZepRef<ScheduleDataView> ben = View(u"ben");
    // Without kTwQueryAllConditions one matching condition is enough. This is the harder case: the
    // access condition added by the serving side must still be binding, and not just one more
    // alternative next to the Title.
    const uint16_t anyCondition = 0;
    for (const char16_t* chain : {u"Rights.Events", u"Client.Rights.Events"}) {
        for (uint16_t type : {kTwQueryAllConditions, anyCondition}) {
            SCOPED_TRACE(ZepString(chain).ToUtf8() + " type " + std::to_string(type));
            // No AccessMode condition: the serving side adds its own.
            TwPropertySetQuery q = Query({{u"Title", kTwOpNegate | kTwOpEqual, Text(u"-")}}, type);
            // The condition on the Title holds for both events, so the access rule alone keeps
            // secret out of the answer.
            EXPECT_EQ(UidsOf(ben->query(chain, u"anna", q, Names({u"Title"}))),
                      (std::vector<std::string>{"welcome"}));
            ZepRef<QueryLog> log = ZepRef<QueryLog>::Make();
            ben->createQuery(chain, u"anna", q, Names({u"Title"}), log);
            EXPECT_EQ(log->Take(), (Lines{"2 welcome", "4"}));
            // Changes the hidden event while ben's live query is open; even the fact that it
            // changed must not be reported.
            anna->updateContainer(
                u"Rights.Events", u"anna",
                Updates({Update(kTwUpdateModify, u"secret", {{u"Title", Text(u"Dentist")}})}));
            EXPECT_TRUE(log->Take().empty());
        }
    }
    // The owner's own query finds both events, which shows that secret is stored and can be found.
    // The answer comes in no promised order, so it is sorted.
    std::vector<std::string> all =
        UidsOf(anna->query(u"Rights.Events", u"anna", Query({}), Names({})));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"secret", "welcome"}));
}

// One change of the users, sent by the user in by, and a condition on what is stored afterwards.
// The condition gets the fixture as its argument, so it looks at the database opened for its own
// case.
struct ResourceCase {
    const char* name;
    const char16_t* by;
    TwPropertySetUpdate update;
    std::function<bool(DataViewTest&)> holds;
};

// The rules for users must hold in the view itself, whatever a client sends. Refusals stand beside
// changes that are allowed, so refusing everything would fail as well.
TEST_F(DataViewTest, ChangesOfUsersHoldOnTheServingSide) {
    // A missing user gives a text that is no login, so a comparison fails instead of following a
    // null pointer.
    auto login = [](DataViewTest& t, const char16_t* uid) {
        return t.Resource(uid) ? t.Resource(uid)->Login.ToUtf8() : std::string("<none>");
    };
    // The rows rest on the imported users: anna is the only administrator and ben an ordinary
    // user. That is why anna can neither drop the flag nor remove herself.
    const std::vector<ResourceCase> cases = {
        {"a user inserts no users", u"ben",
         Update(kTwUpdateInsert, u"", {{u"Uid", Text(u"eve")}, {u"Login", Text(u"eve")}}),
         [](DataViewTest& t) { return t.Resource(u"eve") == nullptr; }},
        {"nobody makes himself administrator", u"ben",
         Update(kTwUpdateModify, u"ben", {{u"IsAdministrator", Bool(true)}}),
         [](DataViewTest& t) { return !t.Resource(u"ben")->IsAdministrator; }},
        {"a user keeps his login", u"ben",
         Update(kTwUpdateModify, u"ben", {{u"Login", Text(u"benny")}}),
         [&](DataViewTest& t) { return login(t, u"ben") == "ben"; }},
        {"a user sets his own password", u"ben",
         Update(kTwUpdateModify, u"ben", {{u"Password", Text(u"new")}}),
         [](DataViewTest& t) { return TwVerifyPassword(t.Resource(u"ben")->Password, u"new"); }},
        {"nor another's", u"ben", Update(kTwUpdateModify, u"anna", {{u"Password", Text(u"x")}}),
         [](DataViewTest& t) { return !TwVerifyPassword(t.Resource(u"anna")->Password, u"x"); }},
        {"the last administrator keeps the flag", u"anna",
         Update(kTwUpdateModify, u"anna", {{u"IsAdministrator", Bool(false)}}),
         [](DataViewTest& t) { return t.Resource(u"anna")->IsAdministrator != 0; }},
        {"the last administrator stays", u"anna", Update(kTwUpdateRemove, u"anna"),
         [](DataViewTest& t) { return !t.Resource(u"anna")->Removed; }},
        {"a login is not given twice", u"anna",
         Update(kTwUpdateModify, u"ben", {{u"Login", Text(u"anna")}}),
         [&](DataViewTest& t) { return login(t, u"ben") == "ben"; }},
        {"nor to a new user", u"anna",
         Update(kTwUpdateInsert, u"", {{u"Uid", Text(u"eve")}, {u"Login", Text(u"ben")}}),
         [](DataViewTest& t) { return t.Resource(u"eve") == nullptr; }},
        {"an administrator inserts users", u"anna",
         Update(kTwUpdateInsert, u"", {{u"Uid", Text(u"eve")}, {u"Login", Text(u"eve")}}),
         [&](DataViewTest& t) { return login(t, u"eve") == "eve"; }},
        {"and changes their logins", u"anna",
         Update(kTwUpdateModify, u"ben", {{u"Login", Text(u"benny")}}),
         [&](DataViewTest& t) { return login(t, u"ben") == "benny"; }},
    };
    for (const ResourceCase& c : cases) {
        // Every case starts from a newly imported calendar, so no row depends on what an earlier
        // one changed.
        std::filesystem::remove(dir_ / "schedule.cal");
        Open();
        ZepRef<ScheduleDataView> view = View(c.by);
        // A refused change raises no exception here, so whether it was refused shows in the stored
        // users alone.
        view->updateContainer(u"Rights.Resources", ZepString(), Updates({c.update}));
        EXPECT_TRUE(c.holds(*this)) << c.name;
    }
}

// All views are logged in as the same user, so what is tested is that a lock belongs to a view and
// not to a user.
TEST_F(DataViewTest, LocksBelongToTheViewThatTookThem) {
    ZepRef<ScheduleDataView> a = View(u"anna");
    ZepRef<ScheduleDataView> b = View(u"anna");
    const ZepString events(u"Rights.Events");
    EXPECT_TRUE(a->tryToLock(events, u"anna", u"welcome"));
    EXPECT_FALSE(b->tryToLock(events, u"anna", u"welcome"));
    // Only the holder can release a lock. This call does nothing, as the next attempt shows.
    b->unlock(events, u"anna", u"welcome");
    EXPECT_FALSE(b->tryToLock(events, u"anna", u"welcome")) << "not b's to release";
    EXPECT_FALSE(b->tryToLockContainer(events, u"anna")) << "an object is locked";
    // Lets go of the last reference to the view, and its locks go with it. A client that
    // disappears thus leaves nothing locked.
    a = nullptr;
    EXPECT_TRUE(b->tryToLock(events, u"anna", u"welcome")) << "released with its view";
    // The container cannot be locked while one of its objects is, so b gives up its own object
    // lock first.
    b->unlock(events, u"anna", u"welcome");

    ZepRef<ScheduleDataView> c = View(u"anna");
    EXPECT_TRUE(b->tryToLockContainer(events, u"anna"));
    c->unlockContainer(events, u"anna");
    // It works the other way round too: a locked container keeps other views from locking its
    // objects, and c's unlock above did not open it.
    EXPECT_FALSE(c->tryToLock(events, u"anna", u"welcome"));
    b->unlockContainer(events, u"anna");
    EXPECT_TRUE(c->tryToLock(events, u"anna", u"welcome"));
}

// Removing an event keeps it as a tombstone marked Removed. A query that asks for removed objects
// shows an ordinary user just enough to notice the removal.
TEST_F(DataViewTest, RemovedObjectsShowOnlyUidAndTimeToUsers) {
    ZepRef<ScheduleDataView> anna = View(u"anna");
    anna->updateContainer(u"Rights.Events", u"anna",
                          Updates({Update(kTwUpdateRemove, u"welcome")}));
    ASSERT_TRUE(db->GetContainer(u"Events", u"anna")->FindByUid(u"welcome")->Removed);

    // Gives the names of the properties shown for welcome. An event missing from the answer would
    // give an empty list and fail both checks below.
    auto shown = [&](ScheduleDataView& view) {
        const TwSequence answer =
            view.query(u"Rights.Events", u"anna",
                       Query({}, kTwQueryAllConditions | kTwQueryIncludeRemoved), Names({}));
        std::vector<std::string> names;
        for (size_t i = 0; i < answer.GetLength(); ++i) {
            const auto& u = answer.At<TwPropertySetUpdate>(i);
            if (u.Uid == u"welcome")
                names = Shown(u.Values);
        }
        return names;
    };
    ZepRef<ScheduleDataView> ben = View(u"ben");
    std::vector<std::string> names = shown(*ben.Get());
    // Sorted, so that the check does not depend on the order in which the properties come.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LastModified", "Uid"}));
    EXPECT_GT(shown(*anna.Get()).size(), 2u) << "an administrator sees the whole tombstone";
}

// A backslash parts the pieces of an occurrence's id, as in daily\20260602\9000000, so a Uid
// containing one could be taken for such an id. The vertical bar and control characters are
// refused as well.
TEST_F(DataViewTest, InsertedUidsWithSeparatorsOrControlsAreRefused) {
    ZepRef<ScheduleDataView> view = View(u"anna");
    const std::vector<std::pair<const char16_t*, bool>> cases = {
        {u"plain-1", true}, {u"a\\b", false},  {u"a|b", false},
        {u"a\nb", false},   {u"a\x7f", false}, {u"\x01", false},
    };
    for (const auto& [uid, accepted] : cases) {
        // The call itself succeeds even for a refused Uid, so the test looks for the event in the
        // stored container.
        view->updateContainer(
            u"Rights.Events", u"anna",
            Updates({Update(kTwUpdateInsert, u"", {{u"Uid", Text(uid)}, {u"Title", Text(u"x")}})}));
        EXPECT_EQ(db->GetContainer(u"Events", u"anna")->FindByUid(uid) != nullptr, accepted)
            << ZepString(uid).ToUtf8();
    }
}

// A clone takes over both the user and the time zone, and needs no login of its own.
TEST_F(DataViewTest, CloneIsLoggedInAsTheSameUserInTheSameZone) {
    ZepRef<ScheduleDataView> view = View();
    view->login(u"ben", u"ben-secret");
    view->setTimeZone(u"cet");
    ZepRef<XRemoteScheduleDataView> copy = view->clone();
    ASSERT_TRUE(copy);
    // clone() returns the remote interface; the cast reaches the user's uid, which is read from
    // the class itself.
    auto* clone = static_cast<ScheduleDataView*>(copy.Get());
    EXPECT_EQ(clone->GetUserUid(), ZepString(u"ben"));
    const DateTime noon = At(2026, 6, 1, 12);
    // Noon universal time is 13:00 in cet, and noon in cet is 11:00 universal time. The zone used
    // here is one hour ahead in June as well.
    EXPECT_EQ(Text(clone->convertFromTimeZone(u"utc", noon)), Text(At(2026, 6, 1, 13)));
    EXPECT_EQ(Text(clone->convertToTimeZone(u"utc", noon)), Text(At(2026, 6, 1, 11)));
}

// Opens each kind of chain over the same events, and checks what unknown chains and calendars
// give.
TEST_F(DataViewTest, ChainsAnswerEveryKindOfQuery) {
    ZepRef<ScheduleDataView> view = View(u"anna");
    view->setTimeZone(u"cet");
    // A daily series of fifteen minutes that runs from 1 to 3 June.
    TwSequence values = Values({{u"Uid", Text(u"daily")},
                                {u"Title", Text(u"Stand-up")},
                                {u"TimeZoneUid", Text(u"cet")},
                                {u"StartDate", Moment(At(2026, 6, 1, 9))},
                                {u"EndDate", Moment(At(2026, 6, 1, 9, 15))},
                                {u"Recurrencies", Rules({Until(Daily(), CalDate(2026, 6, 3))})}});
    // An insert without a single value must neither throw nor add anything to the range answer
    // checked below.
    view->updateContainer(u"Rights.Events", u"anna", Updates({Update(kTwUpdateInsert, u"", {})}));
    TwPropertySetUpdate insert = Update(kTwUpdateInsert, u"");
    insert.Values = values;
    view->updateContainer(u"Client.Rights.Events", u"anna", Updates({insert}));

    // An entry is in the range if it starts before 3 June 0:00 and ends after 2 June 0:00. The
    // occurrence of 1 June ends too early and that of 3 June starts too late, so the one of 2 June
    // remains.
    const TwPropertySetQuery range = Query({{u"StartDate", kBefore, Moment(At(2026, 6, 3))},
                                            {u"EndDate", kAfter, Moment(At(2026, 6, 2))}});
    std::vector<std::string> ids =
        UidsOf(view->query(u"Recurring.Client.Rights.Events", u"anna", range, Names({u"Title"})));
    // The id of an occurrence is the Uid of its series, its day and a last number, parted by
    // backslashes.
    EXPECT_EQ(ids, (std::vector<std::string>{"daily\\20260602\\9000000"}));
    ZepRef<QueryLog> log = ZepRef<QueryLog>::Make();
    for (const char16_t* chain :
         {u"Recurring.Client.Rights.Events", u"BusyDays.Client.Rights.Events",
          u"Reminders.Client.Rights.Events"})
        EXPECT_GE(view->createQuery(chain, u"anna", range, Names({}), log), 0)
            << ZepString(chain).ToUtf8();
    // An unknown chain is answered with -1, whereas an unknown calendar throws.
    EXPECT_EQ(view->createQuery(u"Nonsense.Events", u"anna", range, Names({}), log), -1);
    EXPECT_THROW(view->query(u"Rights.Events", u"nobody", range, Names({})),
                 ContainerNotExistsException);
}

// A one-shot answer travels as one sequence: one too long for it is refused, never cut, while
// a live query of the same range delivers every entry.
TEST_F(DataViewTest, OneShotAnswerTooLongForASequenceIsRefused) {
    ZepRef<ScheduleDataView> view = View(u"anna");
    view->setTimeZone(u"cet");
    // Each series has one occurrence a day from 1901 to 1999, which makes 99 * 365 + 24 leap days
    // = 36,159. One series would fit into a sequence of 65,535 entries; the two together give
    // 72,318 and do not.
    for (const char16_t* uid : {u"a", u"b"}) {
        TwPropertySetUpdate insert = Update(kTwUpdateInsert, u"");
        insert.Values = Values({{u"Uid", Text(uid)},
                                {u"TimeZoneUid", Text(u"cet")},
                                {u"StartDate", Moment(At(1901, 1, 1, 9))},
                                {u"EndDate", Moment(At(1901, 1, 1, 10))},
                                {u"Recurrencies", Rules({Until(Daily(), CalDate(1999, 12, 31))})}});
        view->updateContainer(u"Client.Rights.Events", u"anna", Updates({insert}));
    }
    const TwPropertySetQuery range = Query({{u"StartDate", kBefore, Moment(At(2000, 1, 1))},
                                            {u"EndDate", kAfter, Moment(At(1900, 1, 1))}});
    try {
        view->query(u"Recurring.Client.Rights.Events", u"anna", range, Names({}));
        // Reached only if the query returned an answer. ADD_FAILURE notes that and lets the rest
        // of the test run.
        ADD_FAILURE() << "an answer of over 65,535 entries was given";
    } catch (const ZepRuntimeException& e) {
        EXPECT_NE(e.Message().ToUtf8().find("65,535"), std::string::npos) << e.what();
    }
    // The same two series over the year 1998 alone give 730 entries, so the refusal depends on the
    // length of the answer and not on the series.
    const TwPropertySetQuery year = Query({{u"StartDate", kBefore, Moment(At(1999, 1, 1))},
                                           {u"EndDate", kAfter, Moment(At(1998, 1, 1))}});
    EXPECT_EQ(view->query(u"Recurring.Client.Rights.Events", u"anna", year, Names({})).GetLength(),
              2u * 365u);

    ZepRef<QueryLog> log = ZepRef<QueryLog>::Make();
    ASSERT_GE(view->createQuery(u"Recurring.Client.Rights.Events", u"anna", range, Names({}), log),
              0);
    const size_t days = static_cast<size_t>(CalDate(2000, 1, 1) - CalDate(1901, 1, 1));
    // The live query spreads its entries over more than one call, which is why the limit of a
    // single sequence does not stop it.
    EXPECT_GE(log->calls, 2);
    // With 36,159 days that is 72,318 occurrences and the end line. An entry lost or given twice
    // between two calls would change the count.
    EXPECT_EQ(log->lines.size(), 2 * days + 1) << "every occurrence and one end entry";
}

// Takes one day out of a series and stores it as an event with the Uid given by the caller; the
// other days stay in the series.
TEST_F(DataViewTest, RemoveRecurrencyMakesOneOccurrenceAnEventOfItsOwn) {
    ZepRef<ScheduleDataView> view = View(u"anna");
    view->setTimeZone(u"cet");
    TwPropertySetUpdate insert = Update(kTwUpdateInsert, u"");
    insert.Values = Values({{u"Uid", Text(u"daily")},
                            {u"Title", Text(u"Stand-up")},
                            {u"TimeZoneUid", Text(u"cet")},
                            {u"StartDate", Moment(At(2026, 6, 1, 9))},
                            {u"EndDate", Moment(At(2026, 6, 1, 10))},
                            {u"Recurrencies", Rules({Until(Daily(), CalDate(2026, 6, 5))})}});
    view->updateContainer(u"Client.Rights.Events", u"anna", Updates({insert}));
    // The id names the occurrence of 2 June by its series and day, and single is the Uid the new
    // event gets.
    view->removeRecurrency(u"Recurring.Client.Rights.Events", u"anna", u"daily\\20260602\\9000000",
                           u"single");

    // Covers 1 to 3 June, so the day taken out lies between two that must still belong to the
    // series. The imported event welcome falls into the range too.
    const TwPropertySetQuery range = Query({{u"StartDate", kBefore, Moment(At(2026, 6, 4))},
                                            {u"EndDate", kAfter, Moment(At(2026, 6, 1))}});
    std::vector<std::string> ids =
        UidsOf(view->query(u"Recurring.Client.Rights.Events", u"anna", range, Names({})));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"daily\\20260601\\9000000", "daily\\20260603\\9000000",
                                             "single", "welcome"}));
    auto* single =
        static_cast<TwEvent*>(db->GetContainer(u"Events", u"anna")->FindByUid(u"single"));
    ASSERT_NE(single, nullptr);
    // The new event does not inherit the rule of the series; otherwise it would repeat on the
    // following days itself.
    EXPECT_EQ(single->Recurrencies.GetLength(), 0u);
}

}  // namespace
}  // namespace viewtest
