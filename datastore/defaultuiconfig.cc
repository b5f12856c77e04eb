/*
 * Builds a UI configuration from an environment's running options: filters, sorting, grouping,
 * field lists and the visible task columns. While the task part is filled, a FieldSet gathers
 * every field that sorting, grouping or a column needs, and it is written to the task cursor at
 * the end, when the columns are known. The adapter function allocates a configuration, has it
 * filled and hands it over to a property set.
 */
#include "datastore/defaultuiconfig.h"

#include <cmath>
#include <vector>

#include "datastore/moduleresources.h"
#include "objectmodel/propertyset.h"
#include "options/browserconfig.h"
#include "options/cursordescriptors.h"
#include "options/environment.h"
#include "options/options.h"
#include "options/propertydescriptors.h"

namespace {

// Field names in the order they were first added.
class FieldSet {
  public:
    // A repeated name keeps its first place, so a field used both as sort key and as column is
    // listed once.
    void Add(const ZepString& name) {
        for (const ZepString& n : names_)
            if (n == name)
                return;
        names_.push_back(name);
    }
    // Last added first, as the configuration lists them.
    void AppendReversed(TwSequence& out) const {
        for (auto it = names_.rbegin(); it != names_.rend(); ++it)
            out.InsertCopy(out.GetLength(), &*it);
    }

  private:
    std::vector<ZepString> names_;
};

// Walks the keys backwards because AppendReversed turns the order again. Sort keys A, B, group key
// C and columns X, Y are added as Uid, B, A, C, X, Y and come out as Y, X, C, A, B, Uid.
void AddKeyFields(FieldSet& fields, const TwSequence& keys) {
    for (size_t i = keys.GetLength(); i-- > 0;)
        fields.Add(keys.At<TwSortInfo>(i).Field);
}

}  // namespace

void TwMakeDefaultUIConfiguration(const TwEnvironmentOptions& environment, uint16_t firstWeekDay,
                                  TwUIConfiguration& configuration) {
    configuration = TwUIConfiguration();
    configuration.Name = environment.Name;
    configuration.Uid = environment.Uid;
    // With an unknown calendar server the configuration keeps just its name and Uid; the
    // descriptors stay at their defaults.
    if (!TwOptions::Get().FindCalendarServer(environment.CalendarServerUid))
        return;
    const TwRunningOptions& running = environment.RunningOptions;
    const TwTaskBrowserConfig& style = running.TaskStyleOptions.TaskBrowserConfig;

    TwCursorDescriptor& tasks = configuration.TaskCursorDescriptor;
    tasks.ContainerUid = environment.CalendarUid;
    tasks.ContainerName = u"Client.Rights.Tasks";
    tasks.ServerPathUid = environment.CalendarServerUid;
    tasks.Sorting = style.SortInfos;
    tasks.Grouping = style.ThreadInfos;
    running.TaskFilterOptions.MakeQuery(tasks.Filter, firstWeekDay);

    FieldSet fields;
    fields.Add(u"Uid");
    AddKeyFields(fields, style.SortInfos);
    AddKeyFields(fields, style.ThreadInfos);

    TwCursorDescriptor& events = configuration.EventCursorDescriptor;
    events.ContainerUid = environment.CalendarUid;
    events.ServerPathUid = environment.CalendarServerUid;
    events.ContainerName = u"Client.Rights.Events";
    running.EventFilterOptions.MakeQuery(events.Filter, firstWeekDay);
    for (const char16_t* name : {u"StartDate", u"EndDate", u"DayEvent", u"Title"}) {
        const ZepString field(name);
        events.Fields.InsertCopy(events.Fields.GetLength(), &field);
    }

    TwSequence& columns = configuration.TaskStyleDescriptor.Columns;
    const size_t count = style.Columns.GetLength();
    // Orders the columns by Position without sorting the stored list. Columns sharing a position
    // all appear, the last stored first; a position not below the count matches no pass and is
    // left out.
    for (size_t p = 0; p < count; ++p) {
        for (size_t i = count; i-- > 0;) {
            const auto& config = style.Columns.At<TwBrowserColumnConfig>(i);
            if (config.Hidden || config.Field.IsEmpty() || config.Position != p)
                continue;
            TwColumnDescriptor column;
            // The cap comes before the cast, since converting a double beyond the target's range
            // is undefined. NaN, infinite, zero and negative widths give 0; 80.7 gives 80.
            column.Width = config.Width > 0 && std::isfinite(config.Width)
                               ? static_cast<uint32_t>(std::min(config.Width, 4294967295.0))
                               : 0;
            column.Fixed = config.Fixed;
            column.ShowAsText = config.DisplayType != 3;
            column.PropertyName = config.Field;
            column.Header = config.Header != 0 ? TwModuleString(config.Header)
                                               : TwGetItemPropertyLabel(u"Task", config.Field);
            columns.InsertCopy(columns.GetLength(), &column);
            fields.Add(config.Field);
        }
    }
    fields.AppendReversed(tasks.Fields);
}

ZepRef<TwPropertySet> TwMakeUIConfigurationAdapter(const TwEnvironmentOptions& environment) {
    void* value = TwUIConfiguration::StaticClass()->CreateValue(nullptr);
    auto* configuration =
        static_cast<TwUIConfiguration*>(TwUIConfiguration::StaticClass()->ToObject(value));
    const uint16_t first = TwOptions::Get().FirstWeekDay;
    // A FirstWeekDay of 0 stays 0, where subtracting would wrap to 65535.
    TwMakeDefaultUIConfiguration(environment, first > 0 ? first - 1 : 0, *configuration);
    return TwPropertySet::GetAdapter(configuration, true);
}
