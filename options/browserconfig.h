// The persistent layout of a grouped, sortable browser: its columns (TwBrowserColumnConfig),
// sort and grouping keys (TwSortInfo), expanded group rows (TwOpenGroupInfo) and whether the
// columns follow the window width. TwTaskBrowserConfig (the task list) and
// TwUsersBrowserConfig (the users list) are the same record under their own class names and
// Versions, constructed with their built-in column sets.
//
//   TwTaskBrowserConfig c;                  // 14 columns, sorted by Title
//   c.Columns.At<TwBrowserColumnConfig>(2).Field;   // "Title"
#pragma once

#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/twsequence.h"

// TwBrowserColumnConfig::DisplayType.
inline constexpr uint16_t kTwColumnText = 1;       // read-only text
inline constexpr uint16_t kTwColumnEdit = 2;       // single-line text field
inline constexpr uint16_t kTwColumnCheckBox = 3;   // a BOOL, or an optional date as a tick
inline constexpr uint16_t kTwColumnValueList = 4;  // value labels of a 16-bit property
inline constexpr uint16_t kTwColumnDate = 5;
inline constexpr uint16_t kTwColumnCategories = 6;
inline constexpr uint16_t kTwColumnMasked = 7;   // passwords
inline constexpr uint16_t kTwColumnPicture = 8;  // the item kind

// One sort or grouping key.
class TwSortInfo : public TwObject {
    TW_RECORD_CLASS(TwSortInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwSortInfo() = default;
    TwSortInfo(ZepString field, bool ascending) : Field(std::move(field)), Ascending(ascending) {}

    ZepString Field;
    TwBool Ascending = 1;
};

// One expanded group row: the grouping value it stands for and its level (1 = first key).
class TwOpenGroupInfo : public TwObject {
    TW_RECORD_CLASS(TwOpenGroupInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwAny GroupValue;
    uint16_t Level = 0;
};

class TwBrowserColumnConfig : public TwObject {
    TW_RECORD_CLASS(TwBrowserColumnConfig)
  public:
    static constexpr uint32_t kVersion = 1998120601;
    static void RegisterProperties(TwObjectClass& c);

    uint16_t Header = 0;  // string resource of the title; 0 = the label of Field
    ZepString Field;      // empty for the item-kind picture column
    uint16_t Position = 0;
    double Width = 30.0;
    uint16_t DisplayType = kTwColumnText;
    uint16_t Alignment = 1;
    TwBool Sortable = 1;
    TwBool Groupable = 1;
    TwBool Hidden = 0;
    TwBool Fixed = 0;  // keeps its width when the columns are fitted to the window
};

class TwBrowserConfig : public TwObject {
    TW_RECORD_CLASS(TwBrowserConfig)
  public:
    static constexpr uint32_t kVersion = 1998071901;
    // The six configuration properties; the subclasses register exactly these.
    static void RegisterProperties(TwObjectClass& c);

    TwSequence SortInfos{TwSortInfo::StaticClass()};    // most significant first
    TwSequence ThreadInfos{TwSortInfo::StaticClass()};  // grouping levels, outermost first
    TwSequence OpenGroups{TwOpenGroupInfo::StaticClass()};
    ZepString CreateField;  // the property that names an entry; its column is never hidden
    TwSequence Columns{TwBrowserColumnConfig::StaticClass()};
    TwBool AutoSize = 1;

    // One default column appended with Position = its index and the given Field.
    TwBrowserColumnConfig& AppendColumn(const char16_t* field);
};

class TwTaskBrowserConfig : public TwBrowserConfig {
    TW_RECORD_CLASS(TwTaskBrowserConfig)
  public:
    static constexpr uint32_t kVersion = 1998092801;
    static void RegisterProperties(TwObjectClass& c) { TwBrowserConfig::RegisterProperties(c); }

    TwTaskBrowserConfig();
};

class TwUsersBrowserConfig : public TwBrowserConfig {
    TW_RECORD_CLASS(TwUsersBrowserConfig)
  public:
    static void RegisterProperties(TwObjectClass& c) { TwBrowserConfig::RegisterProperties(c); }

    TwUsersBrowserConfig();
};
