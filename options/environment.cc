/*
 * Implements environments, the process-wide list of them and the change notices that run through
 * it. The public constructor enters an object in the list and the destructor takes it out; copies
 * stay outside. TwNotifyAllEnvironments walks the list and each environment walks its own
 * listeners, both backwards over a snapshot that is checked against the live list before every
 * call. SetUp rebuilds an environment's contents for a given type without touching its Uid or
 * listeners.
 */
#include "options/environment.h"

#include <algorithm>

#include "datastore/moduleresources.h"
#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"
#include "options/optionstrings.h"

TW_DEFINE_RECORD_CLASS(TwEnvironmentOptions, u"TwEnvironmentOptions",
                       TwEnvironmentOptions::kVersion)

namespace {

// The process-wide environment list. Environments held by statics (class default objects) may
// outlive it at exit; they then find it gone and leave it alone.
constinit bool gListAlive = false;

// Holds plain pointers and owns none of them. gListAlive is constant-initialized and has no
// destructor to run, so it can still be read after this object is destroyed.
struct EnvironmentList {
    EnvironmentList() {
        entries.reserve(5);
        gListAlive = true;
    }
    ~EnvironmentList() { gListAlive = false; }
    std::vector<TwEnvironmentOptions*> entries;
};

// Built on first use, so an environment constructed during static initialization finds a working
// list whatever the order of the source files.
EnvironmentList& List() {
    static EnvironmentList list;
    return list;
}

void Join(TwEnvironmentOptions* environment) {
    List().entries.push_back(environment);
}

// The flag must be tested before List(), which after the list's destruction would hand back a dead
// object. A copied environment was never entered, so the search finds nothing and the call has no
// effect.
void Leave(TwEnvironmentOptions* environment) {
    if (!gListAlive)
        return;
    auto& entries = List().entries;
    auto found = std::find(entries.begin(), entries.end(), environment);
    if (found != entries.end())
        entries.erase(found);
}

// Returns null when the list does not take a new element, so callers test the result before using
// it.
template <class Style>
Style* AppendStyle(TwSequence& list, uint16_t nameResource, const char16_t* uid) {
    auto* style = static_cast<Style*>(list.InsertNew(list.GetLength()));
    if (!style)
        return nullptr;
    style->Name = TwModuleString(nameResource);
    style->Uid = uid;
    return style;
}

// Only clears Hidden; columns not named keep their state. Every column with a matching field is
// shown, and an empty name matches the item-kind picture column, whose field is empty.
void ShowColumns(TwTaskStyleOptions& style, std::initializer_list<std::u16string_view> fields) {
    TwSequence& columns = style.TaskBrowserConfig.Columns;
    for (size_t i = 0; i < columns.GetLength(); ++i) {
        auto& column = columns.At<TwBrowserColumnConfig>(i);
        if (std::find(fields.begin(), fields.end(), column.Field.View()) != fields.end())
            column.Hidden = 0;
    }
}

}  // namespace

void TwEnvironmentOptions::RegisterProperties(TwObjectClass& c) {
    TwNamedOptions::RegisterProperties(c);
    using R = TwEnvironmentOptions;
    const TwPropertyRow rows[] = {
        {u"Type", TW_OFFSET_OF(R, Type), TwTypeOf<TwUStringType>},
        {u"CalendarUid", TW_OFFSET_OF(R, CalendarUid), TwTypeOf<TwUStringType>},
        {u"CalendarServerUid", TW_OFFSET_OF(R, CalendarServerUid), TwTypeOf<TwUStringType>},
        {u"Templates", TW_OFFSET_OF(R, Templates), TwTypeOf<TwTemplates>},
        {u"RunningOptions", TW_OFFSET_OF(R, RunningOptions), TwTypeOf<TwRunningOptions>},
    };
    TwAddPropertyRows(c, rows);
}

TwEnvironmentOptions::TwEnvironmentOptions(bool temporary) : temporary_(temporary) {
    Join(this);
}

// Does not call Join, so TwNotifyAllEnvironments passes copies by. Members are listed by hand: a
// new property must be added here and in operator=, or copies silently lose it.
TwEnvironmentOptions::TwEnvironmentOptions(const TwEnvironmentOptions& other)
    : TwNamedOptions(other),
      Type(other.Type),
      Templates(other.Templates),
      RunningOptions(other.RunningOptions),
      CalendarUid(other.CalendarUid),
      CalendarServerUid(other.CalendarServerUid),
      temporary_(other.temporary_) {}

TwEnvironmentOptions& TwEnvironmentOptions::operator=(const TwEnvironmentOptions& other) {
    TwNamedOptions::operator=(other);
    Type = other.Type;
    Templates = other.Templates;
    RunningOptions = other.RunningOptions;
    CalendarUid = other.CalendarUid;
    CalendarServerUid = other.CalendarServerUid;
    temporary_ = other.temporary_;
    return *this;
}

TwEnvironmentOptions::~TwEnvironmentOptions() {
    Leave(this);
}

void TwEnvironmentOptions::AddListener(TwEnvironmentListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void TwEnvironmentOptions::RemoveListener(TwEnvironmentListener* listener) {
    std::erase(listeners_, listener);
}

void TwEnvironmentOptions::NotifyListeners() {
    // A listener may detach itself or others while it is told; skip whoever left meanwhile.
    const std::vector<TwEnvironmentListener*> attached = listeners_;
    // A listener attached during the walk is not in the snapshot and is first told at the next
    // notice.
    for (auto it = attached.rbegin(); it != attached.rend(); ++it) {
        if (std::find(listeners_.begin(), listeners_.end(), *it) != listeners_.end())
            (*it)->OnEnvironmentChanged();
    }
}

// Fresh records are assigned before any style is appended, so calling this again does not stack a
// second set of styles on the first.
void TwEnvironmentOptions::SetUp(const ZepString& type) {
    Name = ZepString();
    Modifiable = 1;
    Type = type;
    Templates = TwTemplates();
    RunningOptions = TwRunningOptions();
    CalendarUid = ZepString();
    CalendarServerUid = ZepString();

    TwTaskStyleOptions* standardTasks = AppendStyle<TwTaskStyleOptions>(
        Templates.TaskStyleOptionsTemplates, kTwStringStandardStyle, u"DefaultTaskStyle");
    if (standardTasks)
        standardTasks->Modifiable = 0;
    if (auto* events = AppendStyle<TwEventStyleOptions>(
            Templates.EventStyleOptionsTemplates, kTwStringStandardStyle, u"DefaultEventStyle"))
        events->Modifiable = 0;

    // An event environment, or one of any other type, is finished here with just the two standard
    // styles.
    if (type != ZepString(kTwEnvironmentTask))
        return;
    RunningOptions.CombinedViewOptions.Visibility = kTwComboTasks;
    if (standardTasks)
        ShowColumns(*standardTasks, {u"StartDate", u"DueDate", u"Priority", u""});
    if (auto* due = AppendStyle<TwTaskStyleOptions>(Templates.TaskStyleOptionsTemplates,
                                                    kTwStringDueListStyle, u"duelist")) {
        // Clearing first makes DueDate the only key; otherwise an existing key, such as the
        // built-in Title, would remain behind it as a secondary one.
        TwSequence& keys = due->TaskBrowserConfig.SortInfos;
        keys.Clear();
        const TwSortInfo byDue(u"DueDate", true);
        keys.InsertCopy(0, &byDue);
        ShowColumns(*due, {u"DueDate", u"Priority", u"TaskState"});
    }
}

void TwNotifyAllEnvironments() {
    // Environments may come and go while their listeners run; visit those still listed.
    const std::vector<TwEnvironmentOptions*> all = List().entries;
    // With A, B and C constructed in that order, C is told first and A last. The live list is
    // fetched anew for each step because the previous listener calls may have changed it.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const auto& now = List().entries;
        if (std::find(now.begin(), now.end(), *it) != now.end())
            (*it)->NotifyListeners();
    }
}
