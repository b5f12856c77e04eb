// The built-in defaults of the options: what an empty or missing schedule.cfg gives.
#include <cassert>
#include <optional>

#include "datastore/moduleresources.h"
#include "objectmodel/datetypes.h"
#include "options/options.h"
#include "options/optionstrings.h"
#include "platform/ctl/localeweek.h"

namespace {

struct Condition {
    const char16_t* property;
    uint16_t op;
    std::optional<uint16_t> days;  // a UINT16 value; none: an empty value
};

// Appends in the order given. MakeQuery later walks a filter's conditions backwards, so the query
// lists them the other way round.
void AddConditions(TwFilterOptions& filter, std::initializer_list<Condition> conditions) {
    for (const Condition& c : conditions) {
        auto* q = static_cast<TwPropertyQuery*>(
            filter.Conditions.InsertNew(filter.Conditions.GetLength()));
        if (!q)
            return;
        q->PropertyName = c.property;
        q->Operator = c.op;
        // Tests whether a number is given, not whether it is non-zero: the overdue filter passes
        // 0, and MakeQuery drops a relative condition that holds no number.
        if (c.days)
            q->Value = TwAny(&*c.days, TwUInt16Type::Instance());
    }
}

// T must have Name and Uid. The fixed Uid replaces any Uid drawn on construction, so a built-in
// template is known by the same Uid wherever the defaults are applied, while its name comes from
// the string resources. The reference leads into the list, so callers finish the entry in place.
template <class T>
T& AppendNamed(TwSequence& list, uint16_t nameResource, const char16_t* uid) {
    auto* entry = static_cast<T*>(list.InsertNew(list.GetLength()));
    assert(entry && "the built-in templates fit any list");
    entry->Name = TwModuleString(nameResource);
    entry->Uid = uid;
    return *entry;
}

// The key goes behind any already in ThreadInfos; a style fresh from AppendNamed can be passed
// directly.
void GroupBy(TwTaskStyleOptions& style, const char16_t* field) {
    const TwSortInfo key(field, true);
    style.TaskBrowserConfig.ThreadInfos.InsertCopy(style.TaskBrowserConfig.ThreadInfos.GetLength(),
                                                   &key);
}

// A presence test turned round: it passes items that lack the property, such as a task without a
// CompletionDate.
constexpr uint16_t kHasNoValue = kTwOpPresent | kTwOpNegate;

}  // namespace

// Fills the global template lists, not those of an environment. Entries are appended without
// looking for existing ones, so a second call would add the same Uids again.
void TwOptions::AddDefaultTemplates() {
    TwSequence& taskFilters = Templates.TaskFilterOptionsTemplates;
    AddConditions(
        AppendNamed<TwTaskFilterOptions>(taskFilters, kTwStringNotCompletedFilter, u"notcompleted"),
        {{u"CompletionDate", kHasNoValue, {}}});
    auto& dueToday =
        AppendNamed<TwTaskFilterOptions>(taskFilters, kTwStringDueTodayFilter, u"duetoday");
    const ZepString due(u"DueDate");
    dueToday.DateProperty.Set(&due);
    // Together with DateProperty this makes MakeQuery ask for DueDate equal to the current day,
    // worked out at each query. The conditions added next require a due date and no completion
    // date.
    dueToday.DateOperator = kTwDateToday;
    AddConditions(dueToday, {{u"DueDate", kTwOpPresent, {}}, {u"CompletionDate", kHasNoValue, {}}});
    // With 0 days the bound is today, so a task due today passes along with those due earlier. The
    // presence test demands a due date, and the last condition leaves out completed tasks.
    AddConditions(AppendNamed<TwTaskFilterOptions>(taskFilters, kTwStringOverdueFilter, u"overdue"),
                  {{u"DueDate", kTwOpNotAfterDaysAgo, uint16_t{0}},
                   {u"DueDate", kTwOpPresent, {}},
                   {u"CompletionDate", kHasNoValue, {}}});

    AddConditions(AppendNamed<TwEventFilterOptions>(Templates.EventFilterOptionsTemplates,
                                                    kTwStringNotInFilter, u"notin"),
                  {{u"BusyType", kTwOpEqual, uint16_t{4}}});

    TwSequence& taskStyles = Templates.TaskStyleOptionsTemplates;
    GroupBy(
        AppendNamed<TwTaskStyleOptions>(taskStyles, kTwStringGroupCategoryStyle, u"groupcategory"),
        u"Categories");
    GroupBy(AppendNamed<TwTaskStyleOptions>(taskStyles, kTwStringGroupParticipantStyle,
                                            u"groupparticipant"),
            u"Participants");
}

// Styles are matched by their name from the string resources, but the selection is stored as a
// Uid, so renaming a style later does not undo it. In each list the last match wins. Without a
// match the running style stays as it was, and tasks and events are settled independently.
void TwOptions::SelectDefaultStyles(TwEnvironmentOptions& environment) {
    const ZepString standard = TwModuleString(kTwStringStandardStyle);
    const TwSequence& tasks = environment.Templates.TaskStyleOptionsTemplates;
    for (size_t i = tasks.GetLength(); i-- > 0;) {
        if (tasks.At<TwTaskStyleOptions>(i).Name == standard) {
            environment.RunningOptions.TaskStyle = tasks.At<TwTaskStyleOptions>(i).Uid;
            break;
        }
    }
    const TwSequence& events = environment.Templates.EventStyleOptionsTemplates;
    for (size_t i = events.GetLength(); i-- > 0;) {
        if (events.At<TwEventStyleOptions>(i).Name == standard) {
            environment.RunningOptions.EventStyle = events.At<TwEventStyleOptions>(i).Uid;
            break;
        }
    }
}

// Appends to the lists without clearing them, so it expects a freshly made object, as Get provides
// when nothing could be loaded. It does not save.
void TwOptions::ApplyBuiltInDefaults() {
    // The platform counts weekdays from 0 for Monday, the option from 1: Monday 0 becomes 1 and
    // Sunday 6 becomes 7. MakeQuery callers subtract the 1 again.
    FirstWeekDay = static_cast<uint16_t>(PlatformLocaleFirstWeekday() + 1);
    WeekCountStart = PlatformLocaleWeekCountStart();

    auto* local =
        static_cast<TwCalendarServerPath*>(CalendarServers.InsertNew(CalendarServers.GetLength()));
    if (local) {
        local->Name = TwModuleString(kTwStringLocalCalendar);
        // The local calendar is the entry with the empty Uid, so an environment whose
        // CalendarServerUid is empty leads to it through FindCalendarServer.
        local->Uid = ZepString();
        auto* calendar = static_cast<TwCalendarOptions*>(local->Calendars.InsertNew(0));
        if (calendar)
            calendar->ShowAlarms = 1;
    }

    AddDefaultTemplates();

    // Passing false keeps the folder dialog out of the start-up path; the result is then null only
    // if the list takes no more entries.
    if (TwEnvironmentOptions* tasks = AddTaskEnvironment(false)) {
        // A fixed Uid lets other code find this environment by name with FindEnvironment.
        tasks->Uid = u"tasks";
        tasks->Name = TwModuleString(kTwStringTasksEnvironment);
    }
    if (TwEnvironmentOptions* events = AddEventEnvironment(false)) {
        events->Uid = u"events";
        events->Name = TwModuleString(kTwStringEventsEnvironment);
    }
    // Must stay equal to the Uid given to the event environment above, or the default would point
    // at no entry.
    DefaultEnvironmentUid = u"events";

    // This environment is a member of its own and not an entry of Environments, so AddEnvironment
    // cannot make it; the same two steps, SetUp and then the style selection, are repeated here.
    DefaultEnvironment.SetUp(kTwEnvironmentEvent);
    SelectDefaultStyles(DefaultEnvironment);
    DefaultEnvironment.Name = TwModuleString(kTwStringEventsEnvironment);

    // A fixed starting value, unlike the week settings above, which follow the platform's locale.
    TimeZoneUid = u"CET(Europe/Berlin)";
}
