/*
 * Describes the browser layout records to the object model and fills the task and users layouts
 * with default columns. Each RegisterProperties turns a local table of name, member offset and
 * value type into properties of the class object it is handed. Constructing a task or users layout
 * runs Build, which sets the naming field, adds an ascending sort key on it and feeds a constant
 * table row by row through AppendColumn, so table order is the default column order.
 */
#include "options/browserconfig.h"

#include <cassert>

#include "objectmodel/anytype.h"
#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

// The users layout passes 0 as its Version and declares no kVersion of its own. Writing
// TwUsersBrowserConfig::kVersion here would compile, but would pick up the 1998071901 inherited
// from TwBrowserConfig.
TW_DEFINE_RECORD_CLASS(TwSortInfo, u"TwSortInfo", 0)
TW_DEFINE_RECORD_CLASS(TwOpenGroupInfo, u"TwOpenGroupInfo", 0)
TW_DEFINE_RECORD_CLASS(TwBrowserColumnConfig, u"TwBrowserColumnConfig",
                       TwBrowserColumnConfig::kVersion)
TW_DEFINE_RECORD_CLASS(TwBrowserConfig, u"TwBrowserConfig", TwBrowserConfig::kVersion)
TW_DEFINE_RECORD_CLASS(TwTaskBrowserConfig, u"TwTaskBrowserConfig", TwTaskBrowserConfig::kVersion)
TW_DEFINE_RECORD_CLASS(TwUsersBrowserConfig, u"TwUsersBrowserConfig", 0)

namespace {

// String resources of the built-in column titles.
constexpr uint16_t kHeaderCompleted = 315;
constexpr uint16_t kHeaderClosed = 320;
constexpr uint16_t kHeaderName = 617;
constexpr uint16_t kHeaderLogin = 618;
constexpr uint16_t kHeaderPassword = 619;
constexpr uint16_t kHeaderAdministrator = 625;
constexpr uint16_t kHeaderKind = 626;

// One row of a default column set. The field does not identify a row: CompletionDate stands at
// index 1 as a tick and at index 5 as a date, and CloseDate at 6 and 7, so a lookup by field can
// meet two columns.
struct BuiltInColumn {
    const char16_t* field;
    uint16_t header;
    uint16_t displayType;
    double width;
    bool hidden;
    bool fixedCheck;  // Sortable and Groupable false, Fixed true
};

// Position = row index.
constexpr BuiltInColumn kTaskColumns[] = {
    {u"", kHeaderKind, kTwColumnPicture, 21.0, false, true},
    {u"CompletionDate", kHeaderCompleted, kTwColumnCheckBox, 18.0, false, true},
    {u"Title", 0, kTwColumnEdit, 200.0, false, false},
    {u"StartDate", 0, kTwColumnDate, 60.0, true, false},
    {u"DueDate", 0, kTwColumnDate, 60.0, true, false},
    {u"CompletionDate", 0, kTwColumnDate, 60.0, true, false},
    {u"CloseDate", 0, kTwColumnDate, 60.0, true, false},
    {u"CloseDate", kHeaderClosed, kTwColumnCheckBox, 18.0, true, true},
    {u"Priority", 0, kTwColumnValueList, 30.0, true, false},
    {u"TaskState", 0, kTwColumnValueList, 60.0, true, false},
    {u"Categories", 0, kTwColumnCategories, 60.0, true, false},
    {u"CompletionPercentage", 0, kTwColumnValueList, 35.0, true, false},
    {u"AccessLevel", 0, kTwColumnValueList, 60.0, true, false},
    {u"Participants", 0, kTwColumnText, 60.0, true, false},
};

constexpr BuiltInColumn kUsersColumns[] = {
    {u"IsAdministrator", kHeaderAdministrator, kTwColumnCheckBox, 50.0, false, false},
    {u"Name", kHeaderName, kTwColumnEdit, 150.0, false, false},
    {u"Login", kHeaderLogin, kTwColumnEdit, 50.0, false, false},
    {u"Password", kHeaderPassword, kTwColumnMasked, 50.0, false, false},
};

}  // namespace

void TwSortInfo::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"Field", TW_OFFSET_OF(TwSortInfo, Field), TwTypeOf<TwUStringType>},
        {u"Ascending", TW_OFFSET_OF(TwSortInfo, Ascending), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwOpenGroupInfo::RegisterProperties(TwObjectClass& c) {
    const TwPropertyRow rows[] = {
        {u"GroupValue", TW_OFFSET_OF(TwOpenGroupInfo, GroupValue), TwTypeOf<TwAnyType>},
        {u"Level", TW_OFFSET_OF(TwOpenGroupInfo, Level), TwTypeOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}

void TwBrowserColumnConfig::RegisterProperties(TwObjectClass& c) {
    using R = TwBrowserColumnConfig;
    const TwPropertyRow rows[] = {
        {u"Header", TW_OFFSET_OF(R, Header), TwTypeOf<TwUInt16Type>},
        {u"Field", TW_OFFSET_OF(R, Field), TwTypeOf<TwUStringType>},
        {u"Position", TW_OFFSET_OF(R, Position), TwTypeOf<TwUInt16Type>},
        {u"Width", TW_OFFSET_OF(R, Width), TwTypeOf<TwDoubleType>},
        {u"DisplayType", TW_OFFSET_OF(R, DisplayType), TwTypeOf<TwUInt16Type>},
        {u"Alignment", TW_OFFSET_OF(R, Alignment), TwTypeOf<TwUInt16Type>},
        {u"Sortable", TW_OFFSET_OF(R, Sortable), TwTypeOf<TwBoolType>},
        {u"Groupable", TW_OFFSET_OF(R, Groupable), TwTypeOf<TwBoolType>},
        {u"Hidden", TW_OFFSET_OF(R, Hidden), TwTypeOf<TwBoolType>},
        {u"Fixed", TW_OFFSET_OF(R, Fixed), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

// Also runs for the class objects of both subclasses. The offsets are taken in TwBrowserConfig and
// hold there too, since the subclasses derive from it alone and add no data members.
void TwBrowserConfig::RegisterProperties(TwObjectClass& c) {
    using R = TwBrowserConfig;
    const TwPropertyRow rows[] = {
        {u"SortInfos", TW_OFFSET_OF(R, SortInfos), TwSequenceOf<TwSortInfo>},
        {u"ThreadInfos", TW_OFFSET_OF(R, ThreadInfos), TwSequenceOf<TwSortInfo>},
        {u"OpenGroups", TW_OFFSET_OF(R, OpenGroups), TwSequenceOf<TwOpenGroupInfo>},
        {u"CreateField", TW_OFFSET_OF(R, CreateField), TwTypeOf<TwUStringType>},
        {u"Columns", TW_OFFSET_OF(R, Columns), TwSequenceOf<TwBrowserColumnConfig>},
        {u"AutoSize", TW_OFFSET_OF(R, AutoSize), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

TwBrowserColumnConfig& TwBrowserConfig::AppendColumn(const char16_t* field) {
    // Read before the insertion, the length is both the slot of the new column and its Position:
    // the first column gets 0, the fourteenth 13.
    const size_t index = Columns.GetLength();
    auto* column = static_cast<TwBrowserColumnConfig*>(Columns.InsertNew(index));
    assert(column && "a built-in column set fits any list");
    column->Position = static_cast<uint16_t>(index);
    column->Field = field;
    return *column;
}

namespace {

// N is deduced from the array, so a table can grow without a count to maintain. The key and the
// columns are appended, not replaced; the constructors call this while the sequences are still
// empty.
template <size_t N>
void Build(TwBrowserConfig& config, const char16_t* createField,
           const BuiltInColumn (&columns)[N]) {
    config.CreateField = createField;
    const TwSortInfo key(createField, true);
    config.SortInfos.InsertCopy(config.SortInfos.GetLength(), &key);
    for (const BuiltInColumn& row : columns) {
        TwBrowserColumnConfig& column = config.AppendColumn(row.field);
        column.Header = row.header;
        column.DisplayType = row.displayType;
        column.Width = row.width;
        column.Hidden = row.hidden;
        // Columns start out sortable, groupable and not fixed, so only marked rows need changes:
        // the CompletionDate tick at index 1 ends as 0, 0, 1, while Title at index 2 keeps 1, 1,
        // 0.
        if (row.fixedCheck) {
            column.Sortable = 0;
            column.Groupable = 0;
            column.Fixed = 1;
        }
    }
}

}  // namespace

// Leaves indexes 0 to 2 showing and the other eleven hidden. Title must be one of the visible
// rows, as it is also the CreateField.
TwTaskBrowserConfig::TwTaskBrowserConfig() {
    Build(*this, u"Title", kTaskColumns);
}

TwUsersBrowserConfig::TwUsersBrowserConfig() {
    Build(*this, u"Name", kUsersColumns);
}
