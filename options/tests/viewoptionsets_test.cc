// The view option sets of a window: choosing templates, saving edits back into them, the
// listeners' notifications, environment changes and switches, the template walk and menus.
#include "options/viewoptionsets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastore/filelocations.h"
#include "datastore/moduleresources.h"
#include "options/optionlistener.h"
#include "options/options.h"
#include "options/optionsfile.h"
#include "options/optionstemplates.h"
#include "options/tests/optionstempdir.h"
#include "options/tests/optionstestsetup.h"

namespace {

using optionstests::Narrow;

// Writes its notifications into a log shared with other recorders, so one vector comparison checks
// both what was sent and in which order across listeners. The log is held by reference and must
// outlive the recorder.
struct Recorder : TwOptionListener {
    Recorder(TwViewOptionSets& sets, std::string name, std::vector<std::string>& log)
        : TwOptionListener(sets), name(std::move(name)), log(log) {}
    void OnOptionsSaving() override { log.push_back("saving " + name); }
    void OnOptionsChanging() override { Note("changing"); }
    void OnOptionsChanged() override { Note("changed"); }
    // Asks the sets at the moment of the call whether they are notifying, so an entry reads
    // "changing A (notifying)" or plain "changing A". This needs a recorder that is still
    // attached, since the sets pointer becomes null once the sets are gone.
    void Note(const std::string& what) {
        log.push_back(what + " " + name +
                      (GetViewOptionSets()->IsNotifying() ? " (notifying)" : ""));
    }
    std::string name;
    std::vector<std::string>& log;
};

class ViewOptionSetsTest : public ::testing::Test {
  protected:
    // The configuration directory is set first, so that a save made by a case lands in the
    // temporary folder. The defaults have to be applied before the lookup, which finds the
    // environment among them. If the ASSERT fails, the case's body is not run.
    void SetUp() override {
        optionstests::RegisterAll();
        TwSetConfigDir(dir_.Dir());
        options_.ApplyBuiltInDefaults();
        tasks_ = options_.FindEnvironment(u"tasks");
        ASSERT_NE(tasks_, nullptr);
    }
    // Replaces the configured directory while dir_ still exists, as members are destroyed only
    // after TearDown.
    void TearDown() override { TwSetConfigDir(ZepString()); }

    // Returns the live template, so edits saved by the sets are visible through it. With the
    // built-in defaults, index 0 is notcompleted, 1 is duetoday and 2 is overdue.
    TwTaskFilterOptions& GlobalTaskFilter(size_t i) {
        return options_.Templates.TaskFilterOptionsTemplates.At<TwTaskFilterOptions>(i);
    }
    // Tells only that the options file can be loaded; its contents are not compared.
    bool FileWritten() {
        TwOptions read;
        return TwLoadOptions(read, TwOptionsFilePath());
    }

    optionstests::TempDir dir_;
    TwOptions options_;
    // Points into options_, which keeps ownership. The sets get it as a plain pointer, whereas a
    // temporary environment is handed over in a unique_ptr.
    TwEnvironmentOptions* tasks_ = nullptr;
    std::vector<std::string> log_;
};

TEST_F(ViewOptionSetsTest, StartsWithTheEnvironmentsChoicesLoaded) {
    // The choice is made before the sets are constructed, because the constructor loads the chosen
    // template into the working copy. It also registers the sets with the environment, which
    // accounts for the one listener counted at the end.
    tasks_->RunningOptions.TaskFilter = u"overdue";
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    EXPECT_EQ(Narrow(sets.GetOption(u"TaskFilter")), "overdue");
    EXPECT_EQ(Narrow(sets.GetOption(u"TaskStyle")), "DefaultTaskStyle");
    EXPECT_TRUE(sets.GetOption(u"InspectorHeight").IsEmpty()) << "not a text";
    EXPECT_TRUE(sets.GetWorkingCopy().TaskFilterOptions.Equals(GlobalTaskFilter(2)));
    EXPECT_EQ(tasks_->ListenerCount(), 1u);
}

TEST_F(ViewOptionSetsTest, ChoosingTellsEveryListenerInOrder) {
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    Recorder a(sets, "A", log_), b(sets, "B", log_);
    sets.SetOption(u"TaskFilter", u"duetoday");
    // The walk makes two full passes: every listener hears "changing" before the first one hears
    // "changed". A listener can therefore rely on nobody having been told of the new state while
    // the first pass runs.
    EXPECT_EQ(log_, (std::vector<std::string>{"changing A (notifying)", "changing B (notifying)",
                                              "changed A (notifying)", "changed B (notifying)"}));
    EXPECT_FALSE(sets.IsNotifying());
    EXPECT_TRUE(sets.GetWorkingCopy().TaskFilterOptions.Equals(GlobalTaskFilter(1)));
}

TEST_F(ViewOptionSetsTest, ChoosingNoFilterClearsItChoosingNoStyleKeepsIt) {
    // Starting with a chosen filter means that the empty choice has a loaded one to replace.
    tasks_->RunningOptions.TaskFilter = u"overdue";
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    sets.SetOption(u"TaskFilter", u"");
    EXPECT_TRUE(sets.GetOption(u"TaskFilter").IsEmpty());
    EXPECT_TRUE(sets.GetWorkingCopy().TaskFilterOptions.Conditions.IsEmpty());
    EXPECT_TRUE(sets.GetWorkingCopy().TaskFilterOptions.Name.IsEmpty());

    // Held by value, since a reference would follow the working copy and compare it with itself.
    const TwTaskStyleOptions style = sets.GetWorkingCopy().TaskStyleOptions;
    sets.SetOption(u"TaskStyle", u"");
    EXPECT_TRUE(sets.GetWorkingCopy().TaskStyleOptions.Equals(style));
}

TEST_F(ViewOptionSetsTest, EditsReachTheChosenTemplateBeforeTheNextIsLoaded) {
    tasks_->RunningOptions.TaskFilter = u"notcompleted";
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    // The edit lives in the working copy alone until Save. Save runs while notcompleted is still
    // the choice, so the title goes to template 0 and not to template 2.
    sets.GetWorkingCopy().TaskFilterOptions.Title = u"edited";
    sets.Save(false);  // what the template command does first
    sets.SetOption(u"TaskFilter", u"overdue");
    EXPECT_EQ(Narrow(GlobalTaskFilter(0).Title), "edited");
    EXPECT_TRUE(GlobalTaskFilter(2).Title.IsEmpty());
    // The environment still holds the filter as last saved. SetOption has loaded overdue into the
    // working copy only, and that choice reaches the environment with a later save.
    EXPECT_EQ(Narrow(tasks_->RunningOptions.TaskFilterOptions.Title), "edited");
    EXPECT_TRUE(FileWritten());
}

TEST_F(ViewOptionSetsTest, TheEnvironmentsOwnTemplateWinsOverAGlobalOne) {
    // Given the same Uid as a global template, so the choice "overdue" matches in both lists. The
    // title tells which one was loaded, as the global one has none.
    auto* own = static_cast<TwTaskFilterOptions*>(
        tasks_->Templates.TaskFilterOptionsTemplates.InsertNew(0));
    own->Uid = u"overdue";
    own->Title = u"own";
    tasks_->RunningOptions.TaskFilter = u"overdue";
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    EXPECT_EQ(Narrow(sets.GetWorkingCopy().TaskFilterOptions.Title), "own");
}

TEST_F(ViewOptionSetsTest, ClosingATemporaryWindowKeepsItsChoicesAsTheStandard) {
    auto temporary = std::make_unique<TwEnvironmentOptions>(true);
    temporary->AssignProperties(options_.DefaultEnvironment);
    {
        // The sets take over the temporary environment, so it ends with them. Their destructor
        // therefore has to carry the choices over to DefaultEnvironment, which outlives this
        // scope.
        TwViewOptionSets sets(nullptr, std::move(temporary), &options_);
        sets.SetOption(u"EventFilter", u"notin");
        // Declared after the sets and so destroyed before them: the recorder has already left when
        // the closing save happens, and the log stays empty. It also joined after SetOption, so it
        // missed that walk.
        Recorder a(sets, "A", log_);
    }
    EXPECT_EQ(Narrow(options_.DefaultEnvironment.RunningOptions.EventFilter), "notin");
    // The loaded filter itself is carried over with its one condition, not just its Uid.
    EXPECT_EQ(options_.DefaultEnvironment.RunningOptions.EventFilterOptions.Conditions.GetLength(),
              1u);
    EXPECT_EQ(log_, (std::vector<std::string>{}));
    EXPECT_TRUE(FileWritten());
}

TEST_F(ViewOptionSetsTest, ListenersOutlivingTheSetsAndLeavingDuringAWalk) {
    auto sets = std::make_unique<TwViewOptionSets>(nullptr, tasks_, &options_);
    // Declared outside the sets' lifetime on purpose, so that A is still attached when the sets
    // are destroyed.
    Recorder a(*sets, "A", log_);
    { Recorder b(*sets, "B", log_); }
    // Destroys another listener from inside its own callback, which takes an entry out of the list
    // while the sets are walking it.
    struct Leaver : TwOptionListener {
        using TwOptionListener::TwOptionListener;
        std::unique_ptr<Recorder> victim;
        void OnOptionsChanging() override { victim.reset(); }
    };
    Leaver leaver(*sets);
    // C joins after the leaver, so it is gone before the first pass reaches it. The log must hold
    // neither "changing C" nor "changed C", while A, ahead of both, gets its two calls.
    leaver.victim = std::make_unique<Recorder>(*sets, "C", log_);
    sets->SetOption(u"TaskFilter", u"overdue");
    EXPECT_EQ(log_, (std::vector<std::string>{"changing A (notifying)", "changed A (notifying)"}));
    log_.clear();
    // The destructor first tells the listeners that it is saving, then detaches them and leaves
    // the environment. A's pointer is null afterwards, so A can be destroyed later without
    // touching the sets.
    sets.reset();
    EXPECT_EQ(log_, (std::vector<std::string>{"saving A"}));
    EXPECT_EQ(a.GetViewOptionSets(), nullptr);
    EXPECT_EQ(tasks_->ListenerCount(), 0u);
}

TEST_F(ViewOptionSetsTest, EnvironmentChangesDiscardUnsavedEdits) {
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    Recorder a(sets, "A", log_);
    // Changed in the working copy without a save. NotifyListeners makes the sets reload from the
    // environment, so the height returns to 155 while the environment's InspectorVisible comes in.
    // The log entries lack "(notifying)", as this path does not raise that flag.
    sets.GetWorkingCopy().InspectorHeight = 1;
    tasks_->RunningOptions.InspectorVisible = 1;
    tasks_->NotifyListeners();
    EXPECT_EQ(sets.GetWorkingCopy().InspectorHeight, 155);
    EXPECT_TRUE(sets.GetWorkingCopy().InspectorVisible);
    EXPECT_EQ(log_, (std::vector<std::string>{"changing A", "changed A"}));
}

// A setting shared by all environments reaches the views of every window.
TEST_F(ViewOptionSetsTest, SharedSettingsReachEveryWindow) {
    TwViewOptionSets tasksWindow(nullptr, tasks_, &options_);
    TwViewOptionSets eventsWindow(nullptr, options_.FindEnvironment(u"events"), &options_);
    Recorder a(tasksWindow, "tasks", log_), b(eventsWindow, "events", log_);
    options_.FirstWeekDay = 7;
    TwNotifyAllEnvironments();
    // The events window is told first although it was made second, so the order does not follow
    // the windows' creation. Each window gets its "changing" and "changed" before the next one is
    // told.
    EXPECT_EQ(log_, (std::vector<std::string>{"changing events", "changed events", "changing tasks",
                                              "changed tasks"}));
}

TEST_F(ViewOptionSetsTest, SwitchingEnvironments) {
    TwEnvironmentOptions* events = options_.FindEnvironment(u"events");
    events->RunningOptions.EventFilter = u"notin";
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    Recorder a(sets, "A", log_);
    // An unknown name and the current environment's name both leave the sets as they are: no save
    // takes place and no listener is told.
    sets.SwitchEnvironment(u"nowhere");
    sets.SwitchEnvironment(u"tasks");
    EXPECT_TRUE(log_.empty());

    sets.GetWorkingCopy().InspectorHeight = 99;
    sets.SwitchEnvironment(u"events");
    EXPECT_EQ(tasks_->RunningOptions.InspectorHeight, 99) << "saved before leaving";
    EXPECT_EQ(sets.GetEnvironment(), events);
    EXPECT_EQ(Narrow(sets.GetOption(u"EventFilter")), "notin");
    EXPECT_EQ(sets.GetWorkingCopy().EventFilterOptions.Conditions.GetLength(), 1u);
    // A switch announces the save and then "changed", without a "changing" in between. A listener
    // that does its preparation in OnOptionsChanging is not called for it here.
    EXPECT_EQ(log_, (std::vector<std::string>{"saving A", "changed A (notifying)"}));
    // The registration moves along with the sets. Were it left behind, changes to the tasks
    // environment would still reach sets that now show events.
    EXPECT_EQ(tasks_->ListenerCount(), 0u);
    EXPECT_EQ(events->ListenerCount(), 1u);
}

TEST_F(ViewOptionSetsTest, TemplateWalkEnvironmentFirst) {
    TwOptionsTemplates walk(tasks_, &options_, u"TaskStyle");
    std::vector<std::string> uids;
    // Next returns null after the last template, which ends the loop and leaves the walk without a
    // current one. First starts over from the beginning.
    for (TwNamedOptions* t = walk.First(); t; t = walk.Next())
        uids.push_back(Narrow(t->Uid));
    EXPECT_EQ(uids, (std::vector<std::string>{"DefaultTaskStyle", "duelist", "groupcategory",
                                              "groupparticipant"}));
    EXPECT_EQ(walk.Current(), nullptr);
    // The search by name uses the displayed text from the module's strings, not the Uid. It works
    // although the walk has already run off its end.
    EXPECT_EQ(Narrow(walk.FindByName(TwModuleString(514))->Uid), "duelist");

    // An empty environment list goes straight to the root's.
    TwOptionsTemplates filters(tasks_, &options_, u"TaskFilter");
    EXPECT_EQ(Narrow(filters.First()->Uid), "notcompleted");
    // RemoveCurrent acts on the walk's position, so a template has to be found first. The root's
    // list then goes from three filters to two.
    ASSERT_NE(filters.FindByUid(u"duetoday"), nullptr);
    filters.RemoveCurrent();
    EXPECT_EQ(options_.Templates.TaskFilterOptionsTemplates.GetLength(), 2u);
    // With true the new template goes into the environment's list, which grows from none to one.
    // Its class follows from the option name the walk was built with.
    TwNamedOptions* added = filters.AppendNew(true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetClass(), TwTaskFilterOptions::StaticClass());
    EXPECT_EQ(tasks_->Templates.TaskFilterOptionsTemplates.GetLength(), 1u);

    // A name that stands for no kind of template has no list behind it, so both walking and
    // appending yield null.
    TwOptionsTemplates unknown(tasks_, &options_, u"Nonsense");
    EXPECT_EQ(unknown.First(), nullptr);
    EXPECT_EQ(unknown.AppendNew(false), nullptr);
}

TEST_F(ViewOptionSetsTest, TemplateMenusCarryTheirCommands) {
    TwViewOptionSets sets(nullptr, tasks_, &options_);
    EXPECT_EQ(Narrow(TwOptionsTemplates(sets, u"TaskStyle").First()->Uid), "DefaultTaskStyle");
    auto filters = sets.CreateFilterMenu(u"Task");
    ASSERT_EQ(filters->GetItemCount(), 6u);  // three templates, separator, none, edit
    // Read from the menu, not assumed, because the ids come from a counter that earlier menus in
    // this process may have advanced.
    const uint16_t first = filters->GetEntry(0).id;
    // Entry 3 is missing because a separator takes a position but no id: entry 2 has first + 2 and
    // entry 4 has first + 3. The casts are needed since the sums are int, which braces do not
    // narrow to uint16_t.
    const struct {
        size_t entry;
        uint16_t id;
        const char* command;
    } rows[] = {
        {0, first, ".zep:tw/templates/TaskFilter/notcompleted"},
        {1, uint16_t(first + 1), ".zep:tw/templates/TaskFilter/duetoday"},
        {2, uint16_t(first + 2), ".zep:tw/templates/TaskFilter/overdue"},
        {4, uint16_t(first + 3), ".zep:tw/templates/TaskFilter"},
        {5, uint16_t(first + 4), ".zep:tw/editfilters"},
    };
    // Entries are looked up by position and commands by id, so the two numbers must not be mixed
    // up.
    for (const auto& row : rows) {
        EXPECT_EQ(filters->GetEntry(row.entry).id, row.id);
        EXPECT_EQ(Narrow(filters->GetItemCommand(row.id)), row.command);
    }
    EXPECT_EQ(filters->GetEntry(0).text, TwModuleString(521));
    EXPECT_EQ(filters->GetEntry(4).text, TwModuleString(354));
    EXPECT_TRUE(filters->GetEntry(3).flags & kUiMenuSeparator);

    auto styles = sets.CreateStyleMenu(u"Event");
    ASSERT_EQ(styles->GetItemCount(), 3u);  // the environment's standard style, separator, edit
    // The filter menu used five ids for its six entries, so this menu goes on at first + 5 and its
    // edit item gets first + 6.
    EXPECT_EQ(styles->GetEntry(0).id, first + 5) << "one counter for every menu";
    EXPECT_EQ(Narrow(styles->GetItemCommand(first + 5)),
              ".zep:tw/templates/EventStyle/DefaultEventStyle");
    EXPECT_EQ(Narrow(styles->GetItemCommand(first + 6)), ".zep:tw/editviews");
}

}  // namespace
