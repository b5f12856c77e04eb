// Environments: listeners, the process-wide list, copies, and the options' operations that
// add, find and remove environments and server entries.
#include "options/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/options.h"
#include "options/tests/optionstestsetup.h"

namespace {

using optionstests::Narrow;

// Observes environments through their listeners and through the lists that hold them. A Recorder
// appends its name to a log shared by the recorders of a test, so the order of the strings is the
// order of the calls. The first tests cover attaching, detaching and notifying, for one
// environment and then for the process-wide list. The later ones cover copying, SetUp, and adding,
// finding and removing entries in TwOptions. The log is held by reference and has to outlive the
// recorders.
struct Recorder : TwEnvironmentListener {
    Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    void OnEnvironmentChanged() override { log.push_back(name); }
    std::string name;
    std::vector<std::string>& log;
};

class EnvironmentTest : public ::testing::Test {
  protected:
    // Runs before each test, not once per suite, so RegisterAll has to bear repeated calls.
    void SetUp() override { optionstests::RegisterAll(); }
    // The framework builds a new fixture for each test, so the log starts empty.
    std::vector<std::string> log_;
};

TEST_F(EnvironmentTest, ListenersOnceEachLastAttachedFirst) {
    TwEnvironmentOptions env;
    Recorder a("A", log_), b("B", log_);
    env.AddListener(&a);
    env.AddListener(&b);
    // Attaching A again neither adds a second entry nor moves the first. Had A moved to the end,
    // the log would read A, B.
    env.AddListener(&a);
    EXPECT_EQ(env.ListenerCount(), 2u);
    env.NotifyListeners();
    EXPECT_EQ(log_, (std::vector<std::string>{"B", "A"}));
    env.RemoveListener(&b);
    env.RemoveListener(&b);  // not attached: nothing
    log_.clear();
    env.NotifyListeners();
    EXPECT_EQ(log_, (std::vector<std::string>{"A"}));
}

// A listener that detaches another while it is told: the walk stays within the list.
TEST_F(EnvironmentTest, ListenerDetachingAnotherDuringTheWalk) {
    TwEnvironmentOptions env;
    Recorder a("A", log_);
    struct Detacher : TwEnvironmentListener {
        TwEnvironmentOptions* env;
        TwEnvironmentListener* other;
        std::vector<std::string>* log;
        void OnEnvironmentChanged() override {
            log->push_back("D");
            // Both listeners are removed while the walk is still running, which leaves the list
            // empty under it. A walk that relied on the length it started with would go on to an
            // entry that is gone.
            env->RemoveListener(other);
            env->RemoveListener(this);
        }
    } d;
    d.env = &env;
    d.other = &a;
    d.log = &log_;
    // The order matters: d is attached last and so is told first, before A has had its turn. The
    // other way round, A would be logged before it was detached.
    env.AddListener(&a);
    env.AddListener(&d);
    env.NotifyListeners();
    EXPECT_EQ(log_, (std::vector<std::string>{"D"}));
    EXPECT_EQ(env.ListenerCount(), 0u);
}

TEST_F(EnvironmentTest, NotifyAllReachesEveryEnvironmentNewestFirst) {
    TwOptions options;  // its DefaultEnvironment joins the list
    auto* member = static_cast<TwEnvironmentOptions*>(options.Environments.InsertNew(0));
    // The third to be created, after the default environment and the list member, so the log shows
    // the reverse of that order. Other living environments could not disturb the log, since only
    // these three have recorders.
    TwEnvironmentOptions temporary(true);
    Recorder d("default", log_), m("member", log_), t("temporary", log_);
    options.DefaultEnvironment.AddListener(&d);
    member->AddListener(&m);
    temporary.AddListener(&t);
    TwNotifyAllEnvironments();
    EXPECT_EQ(log_, (std::vector<std::string>{"temporary", "member", "default"}));
}

TEST_F(EnvironmentTest, CopiesKeepEverythingButListeners) {
    TwEnvironmentOptions source(true);
    // Has to come before the fields below are set, because SetUp resets them.
    source.SetUp(kTwEnvironmentTask);
    source.Name = u"Mine";
    source.CalendarUid = u"cal";
    source.RunningOptions.TaskFilter = u"overdue";
    Recorder a("A", log_);
    source.AddListener(&a);
    {
        // The block ends the life of both copies before the source notifies, so destroying a copy
        // must not detach the source's listener.
        TwEnvironmentOptions copy(source);
        EXPECT_EQ(copy.Uid, source.Uid);
        EXPECT_TRUE(copy.IsTemporary());
        EXPECT_TRUE(copy.Equals(source));
        EXPECT_EQ(copy.ListenerCount(), 0u);
        // Assignment is tried apart from copy construction, as its target already exists with a
        // uid of its own.
        TwEnvironmentOptions assigned;
        assigned = source;
        EXPECT_TRUE(assigned.Equals(source));
        EXPECT_EQ(assigned.ListenerCount(), 0u);
    }
    source.NotifyListeners();
    EXPECT_EQ(log_, (std::vector<std::string>{"A"}));
}

TEST_F(EnvironmentTest, SetUpKeepsOnlyTheUid) {
    TwEnvironmentOptions env;
    const ZepString uid = env.Uid;
    env.Name = u"x";
    // The values set here differ from the expected ones, so that the reset is visible: Modifiable
    // goes from 0 back to true, InspectorHeight from 3 to 155.
    env.Modifiable = 0;
    env.CalendarServerUid = u"s";
    env.RunningOptions.InspectorHeight = 3;
    env.SetUp(kTwEnvironmentEvent);
    EXPECT_EQ(env.Uid, uid);
    EXPECT_TRUE(env.Name.IsEmpty());
    EXPECT_TRUE(env.Modifiable);
    EXPECT_TRUE(env.CalendarServerUid.IsEmpty());
    EXPECT_EQ(env.RunningOptions.InspectorHeight, 155);
    EXPECT_EQ(Narrow(env.Type), "event");
    // Both kinds of style template are present, although the environment is set up for events.
    EXPECT_EQ(env.Templates.TaskStyleOptionsTemplates.GetLength(), 1u);
    EXPECT_EQ(env.Templates.EventStyleOptionsTemplates.GetLength(), 1u);
}

// What the next run of Dialog returns: the test uses 1 to accept and 2 to cancel.
int gDialogAnswer = 0;
// A global outlives the test, so the count is reset before it is used.
int gDialogRuns = 0;
int Dialog(TwEnvironmentOptions& e, TwOptions& o, bool task) {
    ++gDialogRuns;
    EXPECT_TRUE(task);
    // The new environment is already the last list element while the dialog runs, compared by
    // address. Cancelling therefore has to take it out again.
    EXPECT_EQ(&e, &o.Environments.At<TwEnvironmentOptions>(o.Environments.GetLength() - 1));
    return gDialogAnswer;
}

TEST_F(EnvironmentTest, AddingWithTheFolderDialog) {
    TwOptions options;
    // One entry is there beforehand, so the lengths below show that cancelling removes the new
    // environment and nothing else.
    options.AddEventEnvironment(false);
    TwFolderDialogRunner previous = TwSetFolderDialogRunner(Dialog);
    gDialogRuns = 0;
    gDialogAnswer = 2;  // cancelled
    EXPECT_EQ(options.AddTaskEnvironment(true), nullptr);
    EXPECT_EQ(options.Environments.GetLength(), 1u);
    gDialogAnswer = 1;
    TwEnvironmentOptions* added = options.AddTaskEnvironment(true, ZepString(u"srv"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(options.Environments.GetLength(), 2u);
    EXPECT_EQ(Narrow(added->CalendarServerUid), "srv");
    EXPECT_TRUE(added->CalendarUid.IsEmpty());
    EXPECT_EQ(Narrow(added->RunningOptions.TaskStyle), "DefaultTaskStyle");
    EXPECT_EQ(gDialogRuns, 2);
    // Without a runner the request counts as not confirmed: nothing is added and the list stays at
    // two.
    TwSetFolderDialogRunner(nullptr);
    EXPECT_EQ(options.AddTaskEnvironment(true), nullptr) << "no dialog to confirm";
    EXPECT_EQ(options.Environments.GetLength(), 2u);
    TwSetFolderDialogRunner(previous);
}

TEST_F(EnvironmentTest, FindAndRemoveTakeTheLastOfEqualUids) {
    TwOptions options;
    // Indexes 0 and 1 of both lists share a uid and index 2 differs, so a search from the front
    // and one from the back give different answers.
    for (int i = 0; i < 3; ++i) {
        auto* e = static_cast<TwEnvironmentOptions*>(options.Environments.InsertNew(i));
        e->Uid = i < 2 ? u"same" : u"other";
        auto* s = static_cast<TwCalendarServerPath*>(options.CalendarServers.InsertNew(i));
        s->Uid = i < 2 ? u"same" : u"other";
    }
    EXPECT_EQ(options.FindEnvironment(u"same"), &options.Environments.At<TwEnvironmentOptions>(1));
    EXPECT_EQ(options.FindCalendarServer(u"same"),
              &options.CalendarServers.At<TwCalendarServerPath>(1));
    // The default environment is not an element of Environments, and the search covers only that
    // list.
    options.DefaultEnvironment.Uid = u"std";
    EXPECT_EQ(options.FindEnvironment(u"std"), nullptr);
    EXPECT_EQ(options.FindEnvironment(u"none"), nullptr);
    // One call removes both entries with this uid: of three servers only "other" is left, now at
    // index 0.
    EXPECT_EQ(options.RemoveCalendarServer(u"same"), 0);
    ASSERT_EQ(options.CalendarServers.GetLength(), 1u);
    EXPECT_EQ(Narrow(options.CalendarServers.At<TwCalendarServerPath>(0).Uid), "other");
}

TEST_F(EnvironmentTest, NamedOptionsGetNewUidsAndCopiesKeepThem) {
    TwTaskFilterOptions a, b;
    EXPECT_NE(a.Uid, b.Uid);
    TwTaskFilterOptions c = a;
    EXPECT_EQ(c.Uid, a.Uid);
    TwEventStyleOptions style;
    TwEventStyleOptions copy = style;
    EXPECT_TRUE(copy.Equals(style));
    ASSERT_EQ(style.DayViewOptionsMultiDay.DateList.GetLength(), 5u);
    // The digits read as year, month, day: five entries from Monday 4 May 1998 to Friday 8 May.
    EXPECT_EQ(style.DayViewOptionsMultiDay.DateList.At<TwViewDateObject>(0).Date, 19980504u);
    EXPECT_EQ(style.DayViewOptionsMultiDay.DateList.At<TwViewDateObject>(4).Date, 19980508u);
}

}  // namespace
