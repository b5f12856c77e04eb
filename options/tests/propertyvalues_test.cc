// Item property labels and value lists: the resource tables (their layout, the lookups from the
// last entry, the item-type preference of the descriptors) and the value functions over a data
// view and the configured calendar servers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "objectmodel/stringtypes.h"
#include "objectmodel/twsequence.h"
#include "options/options.h"
#include "options/propertydescriptors.h"
#include "options/propertyvaluelist.h"
#include "options/propertyvalues.h"
#include "options/tests/optionstestsetup.h"
#include "platform/resources/compiler/resourcecompiler.h"

namespace {

using optionstests::Narrow;

// Follows item properties from their resource tables to the texts a user sees and back again.
// Small tables compiled from source text pin down the lookup rules, and the module's own tables
// are then checked for consistency. The value functions combine three sources: a data view, here
// the in-memory FakeView, the list of calendar servers, and the descriptors for the remaining
// properties. TwPropertyValueList comes last, as the face that derives the property from a control
// name.
class PropertyValues : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { optionstests::RegisterAll(); }
};

// Keeps order and duplicates, so a comparison with the result checks both.
std::vector<std::string> Texts(const TwSequence& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.GetLength(); ++i)
        out.push_back(Narrow(s.At<ZepString>(i)));
    return out;
}

// A descriptor table in the resource layout, compiled from its source text.
const char kTable[] = R"(
  word 1 word 4
  child 501 { word 15 string "Priority" string "" strings { "Generic" } word 1 word 1 }
  child 501 { word 15 string "Priority" string "Task;Note" strings { "ForTask" } word 1 word 1 }
  child 501 { word 15 string "Color*" string "" strings { "Red" "Green" "Red" }
              word 3 word 10 word 20 word 30 }
  child 501 { word 15 string "Color*" string "" strings { "Blue" } word 1 word 5 }
)";

// The expected labels follow from the record order in kTable. Task finds its typed record before
// the generic one; Event isn't part of "Task;Note" and falls back to "Generic". For ColorOfTitle
// both "Color*" records fit, and the later one wins with "Blue". An empty type is contained in any
// text, yet it must not pick the typed record.
TEST_F(PropertyValues, DescriptorLookupPrefersTheItemTypeAndTheLastMatch) {
    const TwPropertyDescriptorTable table(ResourceCompiler::CompileFields(kTable));
    ASSERT_EQ(table.Descriptors().size(), 4u);
    struct Case {
        const char* label;
        const char16_t* itemType;
        const char16_t* name;
        // The label identifies the record that was found, because the first labels of the four
        // records all differ.
        const char* firstLabel;  // null: no descriptor
    } cases[] = {
        {"typed wins for Task", u"Task", u"Priority", "ForTask"},
        {"leading ! ignored", u"Task", u"!Priority", "ForTask"},
        {"substring of the item types", u"Note", u"Priority", "ForTask"},
        {"other type gets the generic", u"Event", u"Priority", "Generic"},
        {"empty type only generic", u"", u"Priority", "Generic"},
        {"wildcard, last descriptor first", u"Task", u"ColorOfTitle", "Blue"},
        {"wildcard matches empty tail", u"", u"Color", "Blue"},
        {"no match", u"Task", u"Title", nullptr},
        {"pattern is not a prefix", u"Task", u"PriorityX", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The result points into the table, so the table has to outlive it.
        const TwPropertyDescriptor* d = table.Find(c.itemType, c.name);
        if (!c.firstLabel) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Narrow(d->labels.front()), c.firstLabel);
    }
}

TEST_F(PropertyValues, KeysAndLabelsPairByPositionFromTheLast) {
    const TwPropertyDescriptorTable table(ResourceCompiler::CompileFields(kTable));
    // The third record pairs Red, Green, Red with 10, 20, 30.
    const TwPropertyDescriptor& colors = table.Descriptors()[2];
    // Going there and back isn't always the identity: key 10 gives "Red", but "Red" gives 30,
    // since the search starts at the end.
    EXPECT_EQ(colors.GetKey(u"Red"), 30);  // the last equal label
    EXPECT_EQ(colors.GetKey(u"Green"), 20);
    // An unknown label gives 0 while an unknown key gives the text "Not found", so 0 can't serve
    // as a key that callers need to tell from a failure.
    EXPECT_EQ(colors.GetKey(u"Purple"), 0);
    EXPECT_EQ(Narrow(colors.GetLabel(10)), "Red");
    EXPECT_EQ(Narrow(colors.GetLabel(11)), "Not found");
    TwSequence labels(TwUStringType::Instance());
    colors.GetLabels(labels);
    EXPECT_EQ(Texts(labels), (std::vector<std::string>{"Red", "Green", "Red"}));
}

// A table is taken whole or not at all. The first text announces two records and holds a single
// good one, and even that one is dropped.
TEST_F(PropertyValues, DamagedTablesAreEmpty) {
    for (const char* text : {
             "word 1 word 2 child 501 { word 15 string \"A\" string \"\" strings { \"x\" } "
             "word 1 word 1 }",                                   // one record short
             "word 1 word 1 child 501 { word 15 string \"A\" }",  // fields missing
             "word 1",                                            // no count
         }) {
        SCOPED_TRACE(text);
        // The same text goes to both readers, the descriptor table and the property list, as both
        // must refuse it.
        EXPECT_TRUE(
            TwPropertyDescriptorTable(ResourceCompiler::CompileFields(text)).Descriptors().empty());
        EXPECT_TRUE(TwItemPropertyList(ResourceCompiler::CompileFields(text)).Entries().empty());
    }
}

TEST_F(PropertyValues, ModuleTablesRoundTrip) {
    for (const char16_t* type : {u"Task", u"Event"}) {
        const TwItemPropertyList* list = TwItemPropertyList::ForType(type);
        ASSERT_NE(list, nullptr);
        ASSERT_FALSE(list->Entries().empty());
        for (const auto& e : list->Entries()) {
            SCOPED_TRACE(Narrow(e.propertyName));
            // Going both ways needs names and labels that are unique within a type's list. A
            // second property with the same label would come back under one name only.
            EXPECT_EQ(list->GetLabel(e.propertyName), e.label);
            EXPECT_EQ(TwGetItemPropertyName(type, e.label), e.propertyName);
        }
        EXPECT_EQ(Narrow(list->GetLabel(u"NoSuchProperty")), "Not found");
    }
    // Type names are matched with regard to case.
    EXPECT_EQ(TwItemPropertyList::ForType(u"task"), nullptr);
    EXPECT_EQ(Narrow(TwGetItemPropertyLabel(u"Note", u"Title")), "Not found");
    EXPECT_EQ(Narrow(TwGetItemPropertyLabel(u"Event", u"Location")), "Location");

    const auto& descriptors = TwPropertyDescriptorTable::Get().Descriptors();
    ASSERT_FALSE(descriptors.empty());
    for (const TwPropertyDescriptor& d : descriptors) {
        SCOPED_TRACE(d.pattern + " / " + d.itemTypes);
        ASSERT_EQ(d.keys.size(), d.labels.size());
        for (size_t i = 0; i < d.keys.size(); ++i) {
            // Stricter than the lookup itself: in the module's descriptors neither a key nor a
            // label may occur twice, unlike "Red" in kTable.
            EXPECT_EQ(d.GetLabel(d.keys[i]), d.labels[i]);
            EXPECT_EQ(d.GetKey(d.labels[i]), d.keys[i]);
        }
    }
}

TEST_F(PropertyValues, KeyAndLabelFunctions) {
    ZepString label;
    // The view is null because these values come from descriptors alone. The leading ! is dropped
    // before the lookup.
    TwGetPropertyValueLabel(label, nullptr, u"Task", u"!TaskState", 3);
    EXPECT_EQ(Narrow(label), "Completed");
    TwGetPropertyValueLabel(label, nullptr, u"Task", u"Title", 3);
    EXPECT_EQ(Narrow(label), "Not found");
    // Two failures are kept apart: -1 means that no descriptor fits the property, 0 that there is
    // one but it lacks the label. TaskState for an Event is of the first kind, although the same
    // property is known for a Task.
    EXPECT_EQ(TwGetPropertyValueKey(nullptr, u"Task", u"Title", u"x"), -1);
    EXPECT_EQ(TwGetPropertyValueKey(nullptr, u"Task", u"Priority", u"No such label"), 0);
    EXPECT_EQ(TwGetPropertyValueKey(nullptr, u"Event", u"Priority", u"Highest"), 1);
    EXPECT_EQ(TwGetPropertyValueKey(nullptr, u"Event", u"TaskState", u"Completed"), -1);
}

// Time zones and resources as rows of fields; categories as a list.
class FakeView final : public TwPropertyValueDataView {
  public:
    using Row = std::map<std::string, std::string>;
    // Container name to rows, and in a row field name to text.
    std::map<std::string, std::vector<Row>> containers;
    std::vector<ZepString> categories;

    // Gives one text per matching row, in row order. Asking "Rights.TimeZones" for Description
    // where Uid is "tz2" yields just "London"; an unknown container yields an empty list.
    std::vector<ZepString> QueryField(const ZepString& container, const ZepString& conditionField,
                                      const ZepString& conditionValue,
                                      const ZepString& field) const override {
        std::vector<ZepString> out;
        const auto it = containers.find(Narrow(container));
        if (it == containers.end())
            return out;
        for (const Row& row : it->second) {
            // An empty condition field selects every row, which is how a full value list is
            // fetched.
            if (!conditionField.IsEmpty()) {
                const auto c = row.find(Narrow(conditionField));
                // A row without the condition field doesn't match, even when the wanted value is
                // empty.
                if (c == row.end() || c->second != Narrow(conditionValue))
                    continue;
            }
            const auto f = row.find(Narrow(field));
            // A missing field becomes an empty text instead of being skipped, so the result still
            // has one entry per matching row.
            out.push_back(f == row.end() ? ZepString() : ZepString::FromUtf8(f->second));
        }
        return out;
    }
    std::vector<ZepString> UserCategories() const override { return categories; }
};

FakeView MakeView() {
    FakeView v;
    v.containers["Rights.TimeZones"] = {{{"Uid", "tz1"}, {"Description", "Berlin"}},
                                        {{"Uid", "tz2"}, {"Description", "London"}}};
    v.containers["Rights.Resources"] = {{{"Uid", "r1"}, {"Name", "Beamer"}}};
    v.categories = {u"A", u"B", u"C"};
    return v;
}

// Two servers are called Office but differ in Uid, which makes the way back from a name ambiguous
// on purpose. Local has the empty Uid, so a lookup has to treat the empty text as a real identity.
TwSequence Servers() {
    TwSequence servers(TwCalendarServerPath::StaticClass());
    for (auto [name, uid] :
         {std::pair{u"Local", u""}, std::pair{u"Office", u"s1"}, std::pair{u"Office", u"s2"}}) {
        // Inserting at the current length appends, which keeps the order of the list above.
        auto* entry = static_cast<TwCalendarServerPath*>(servers.InsertNew(servers.GetLength()));
        entry->Name = name;
        entry->Uid = uid;
    }
    return servers;
}

// Time zones, resources and categories need the view and are empty without it. Server names come
// from the sequence passed in, so they appear even with a null view, and AccessLevel takes its
// labels from the descriptor.
TEST_F(PropertyValues, ValueLabelsByPropertyKind) {
    const FakeView view = MakeView();
    const TwSequence servers = Servers();
    struct Case {
        const char* label;
        const TwPropertyValueDataView* view;
        const char16_t* name;
        std::vector<std::string> expected;
    } cases[] = {
        {"time zones", &view, u"TimeZoneUid", {"Berlin", "London"}},
        {"time zone prefix", &view, u"!TimeZoneUidStart", {"Berlin", "London"}},
        {"resources", &view, u"UserResourceUid", {"Beamer"}},
        {"categories", &view, u"Categories", {"A", "B", "C"}},
        {"no view: no categories", nullptr, u"Categories", {}},
        {"no view: descriptor of the time zone none", nullptr, u"TimeZoneUid", {}},
        {"servers", nullptr, u"ServerPathUid", {"Local", "Office", "Office"}},
        {"descriptor", &view, u"AccessLevel", {"Private", "Public", "Confidential"}},
        {"nothing", &view, u"Title", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwSequence out(TwUStringType::Instance());
        TwGetPropertyValueLabels(out, c.view, u"Task", c.name, servers);
        EXPECT_EQ(Texts(out), c.expected);
    }
}

// Each row goes from the stored value to the display text and back. "s1" shows as "Office" and
// returns as "s2", because the last server of that name wins. Categories pass through unchanged,
// even "Z", which the view doesn't list. Where nothing is found both directions give an empty
// text.
TEST_F(PropertyValues, DisplayTextsAndBack) {
    const FakeView view = MakeView();
    const TwSequence servers = Servers();
    struct Case {
        const char* label;
        const TwPropertyValueDataView* view;
        const char16_t* name;
        const char* stored;
        const char* display;
        const char* storedBack;  // from the display text
    } cases[] = {
        {"time zone", &view, u"TimeZoneUid", "tz2", "London", "tz2"},
        {"unknown time zone", &view, u"TimeZoneUid", "tz9", "", ""},
        {"resource", &view, u"!UserResource", "r1", "Beamer", "r1"},
        {"category", &view, u"Categories", "Z", "Z", "Z"},
        {"server, last of a name", nullptr, u"ServerPathUid", "s1", "Office", "s2"},
        {"local server", &view, u"ServerPathUid", "", "Local", ""},
        {"unknown server", nullptr, u"ServerPathUid", "s9", "", ""},
        {"other property", &view, u"Title", "x", "", ""},
        {"no view, time zone", nullptr, u"TimeZoneUid", "tz1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ZepString text;
        TwGetPropertyValueText(text, c.view, u"Task", c.name, ZepString::FromUtf8(c.stored),
                               servers);
        EXPECT_EQ(Narrow(text), c.display);
        ZepString back;
        // Starts from the text just produced and not from the expected one, so the two functions
        // are tested as a pair.
        TwGetPropertyValueFromText(back, c.view, u"Task", c.name, text, servers);
        EXPECT_EQ(Narrow(back), c.storedBack);
    }
}

// Flattens the list into pairs, so one comparison covers the order, the names and the colors.
std::vector<std::pair<std::string, uint32_t>> Colors(const TwSequence& list) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (size_t i = 0; i < list.GetLength(); ++i) {
        const auto& e = list.At<TwViewCategoryColorObject>(i);
        out.emplace_back(Narrow(e.Category), e.Color);
    }
    return out;
}

void AddColor(TwSequence& list, const char16_t* category, uint32_t color) {
    TwViewCategoryColorObject e;
    e.Category = category;
    e.Color = color;
    list.InsertCopy(list.GetLength(), &e);
}

TEST_F(PropertyValues, CategoryColorsFollowTheUsersCategories) {
    FakeView view = MakeView();
    TwSequence list(TwViewCategoryColorObject::StaticClass());
    AddColor(list, u"A", 7);
    AddColor(list, u"X", 8);
    // The user has A, B and C. A stays with its color 7, X is dropped as no longer known, and the
    // missing ones are appended from the last category to the first, so C comes before B.
    TwUpdateCategoryColors(list, &view);
    EXPECT_EQ(Colors(list), (std::vector<std::pair<std::string, uint32_t>>{
                                {"A", 7}, {"C", 0xFF00FF}, {"B", 0xFFFF00}}));

    TwUpdateCategoryColors(list, nullptr);  // nothing to compare with: unchanged
    EXPECT_EQ(list.GetLength(), 3u);

    view.categories.clear();
    // Counts down, so "c1" is the last category and therefore the first to be added to the empty
    // list.
    for (int i = 17; i >= 1; --i)
        view.categories.push_back(ZepString::FromUtf8("c" + std::to_string(i)));
    TwSequence fresh(TwViewCategoryColorObject::StaticClass());
    TwUpdateCategoryColors(fresh, &view);
    ASSERT_EQ(fresh.GetLength(), 17u);
    EXPECT_EQ(Narrow(fresh.At<TwViewCategoryColorObject>(0).Category), "c1");
    EXPECT_EQ(fresh.At<TwViewCategoryColorObject>(0).Color, 0xFF0000u);
    // Sixteen new entries get a color of their own choosing from the function; from index 16 on
    // the value is 0, which the next line checks.
    EXPECT_EQ(fresh.At<TwViewCategoryColorObject>(15).Color, 0x800000u);
    EXPECT_EQ(fresh.At<TwViewCategoryColorObject>(16).Color, 0u);  // the seventeenth
}

TEST_F(PropertyValues, ValueListFaceTakesThePropertyFromTheControlName) {
    const FakeView view = MakeView();
    // The list face is given the view's address, so the view is declared first and outlives it.
    const TwPropertyValueList values(&view, u"Event");
    TwSequence labels(TwUStringType::Instance());
    // A leftover entry shows that GetValueLabels replaces the content of the sequence and doesn't
    // append to it.
    const ZepString stale(u"stale");
    labels.InsertCopy(0, &stale);
    // The part before the colon names the property; "Combo" and the other endings below play no
    // part in the lookup.
    values.GetValueLabels(labels, u"Priority:Combo");
    EXPECT_EQ(Texts(labels),
              (std::vector<std::string>{"Highest", "High", "Normal", "Low", "Lowest"}));
    ZepString text;
    values.LabelForKey(text, u"AccessLevel:Left", 3);
    EXPECT_EQ(Narrow(text), "Confidential");
    EXPECT_EQ(values.KeyForLabel(u"AccessLevel:Right", u"Private"), 1);
    // A name without a colon is used whole. Title has no descriptor, hence -1 and not 0.
    EXPECT_EQ(values.KeyForLabel(u"Title", u"Private"), -1);
    values.TextForValue(text, u"TimeZoneUid:Start", u"tz1");
    EXPECT_EQ(Narrow(text), "Berlin");
    ZepString stored;
    values.ValueForText(stored, u"UserResource:List", u"Beamer");
    EXPECT_EQ(Narrow(stored), "r1");
}

}  // namespace
