// The handheld synchronisation dialog, scripted as the conduit's configure command meets it:
// the preferences go in as property values with the handheld's categories, the dialog runs
// under the test script (a person's clicks), and what comes back is every preference.
#include <gtest/gtest.h>

#include "dialogkit/twregisterfactories.h"
#include "dialogs/pilotconfigdialog.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uilistcontrols.h"

namespace {

// The resources of a calendar: Uid, name and categories of each.
struct Person {
    const char16_t* uid;
    const char16_t* name;
    std::vector<const char16_t*> categories;
};

class ResourceView final : public ZepImplementation<XRemoteScheduleDataView> {
  public:
    explicit ResourceView(std::vector<Person> people) : people_(std::move(people)) {}
    void login(const ZepString&, const ZepString&) override {}
    void loginByUid(const ZepString&, const ZepString&) override {}
    void reflectType(const ZepString&, const ZepString&, TwSequence&) override {}
    void setTimeZone(const ZepString&) override {}
    DateTime convertFromTimeZone(const ZepString&, const DateTime& t) override { return t; }
    DateTime convertToTimeZone(const ZepString&, const DateTime& t) override { return t; }
    bool tryToLock(const ZepString&, const ZepString&, const ZepString&) override { return true; }
    void unlock(const ZepString&, const ZepString&, const ZepString&) override {}
    bool tryToLockContainer(const ZepString&, const ZepString&) override { return true; }
    void unlockContainer(const ZepString&, const ZepString&) override {}
    uint16_t getContainerAccessMode(const ZepString&, const ZepString&) override { return 1; }
    void updateContainer(const ZepString&, const ZepString&, const TwSequence&) override {}
    void createFromTemplate(const ZepString&, const ZepString&, const ZepString&, const ZepString&,
                            const ZepString&, const TwSequence&) override {}
    int32_t createQuery(const ZepString&, const ZepString&, const TwPropertySetQuery&,
                        const TwSequence&, const ZepRef<XQueryListener>&) override {
        return 0;
    }
    void releaseQuery(int32_t) override {}
    void removeRecurrency(const ZepString&, const ZepString&, const ZepString&,
                          const ZepString&) override {}
    ZepRef<XRemoteScheduleDataView> clone() override { return nullptr; }

    // Answers for the one container the dialog asks about and gives an empty sequence for others.
    // Answers follow the order of people_, which the test of the calendar list relies on.
    TwSequence query(const ZepString& container, const ZepString&, const TwPropertySetQuery& query,
                     const TwSequence& names) override {
        TwSequence out(TwPropertySetUpdate::StaticClass());
        if (container != ZepString(u"Rights.Resources"))
            return out;
        for (const Person& p : people_) {
            // A condition is taken to be equality with a Uid: its property name and operator are
            // not looked at, and its value must be a string because the result of As is
            // dereferenced.
            if (query.Query.GetLength() && *query.Query.At<TwPropertyQuery>(0).Value.As<ZepString>(
                                               TwUStringType::Instance()) != ZepString(p.uid))
                continue;
            auto* u = static_cast<TwPropertySetUpdate*>(out.InsertNew(out.GetLength()));
            u->Uid = p.uid;
            const ZepString field = names.At<TwPropertyName>(0).PropertyName;
            // Looks at the first requested name alone. Whatever is not "Name" is answered as
            // categories.
            if (field == ZepString(u"Name")) {
                const ZepString name = p.name;
                TwAddPropertyValue(u->Values, u"Name", TwAny(&name, TwUStringType::Instance()));
            } else {
                // A person without categories still gets the value, holding an empty sequence, so
                // the answer has the same shape for everybody.
                TwSequence categories(TwUStringType::Instance());
                for (const char16_t* c : p.categories) {
                    const ZepString text = c;
                    categories.InsertCopy(categories.GetLength(), &text);
                }
                TwAddPropertyValue(
                    u->Values, u"Categories",
                    TwAny(&categories, TwUStringType::Instance()->GetSequenceType()));
            }
        }
        return out;
    }

  private:
    std::vector<Person> people_;
};

class PilotDialog : public ::testing::Test {
  protected:
    // The types and classes have to be registered before a test builds sequences or records from
    // them; once for the suite is enough.
    static void SetUpTestSuite() {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterFactories();
    }
    void SetUp() override {
        // Handlers left over from an earlier test must not run in this one, so the script is
        // emptied before it is enabled.
        script().Reset();
        script().Enable(true);
        // Two people are both called Anna but differ in Uid, so a dialog that told users apart by
        // name would be caught.
        view_ = ZepRef<ResourceView>::Make(std::vector<Person>{
            {u"owner", u"Calendar owner", {u"Work", u"Home"}},
            {u"anna", u"Anna", {}},
            {u"twin", u"Anna", {}},
        });
    }
    static UiTestScript& script() { return UiApplication::Instance().Script(); }

    // Builds the service with two server entries. Its view source hands out the shared view, with
    // "owner" as the user, for an empty Uid, and an empty result otherwise, which the dialog
    // treats as an entry without a view.
    ZepRef<XPilotConfigDialog> Service() {
        std::vector<TwPilotServerEntry> servers{{u"", u"Local calendar"}, {u"far", u"Far away"}};
        ZepRef<XRemoteScheduleDataView> view(static_cast<XRemoteScheduleDataView*>(view_.Get()));
        auto views = [view](const ZepString& uid) {
            return uid.IsEmpty() ? TwPilotDataView{view, u"owner"} : TwPilotDataView{};
        };
        return ZepRef<XPilotConfigDialog>(ZepRef<PilotConfigDialog>::Make(servers, views).Get());
    }

    // Packs name and id pairs as a typed sequence, the form in which execute takes the handheld's
    // categories.
    static TwAny Categories(std::vector<std::pair<const char16_t*, uint16_t>> list) {
        TwSequence seq(TwSyncHHCategory::StaticClass());
        for (auto [name, uid] : list) {
            auto* c = static_cast<TwSyncHHCategory*>(seq.InsertNew(seq.GetLength()));
            c->Category = name;
            c->Uid = uid;
        }
        return TwAny(&seq, TwSyncHHCategory::StaticClass()->GetSequenceType());
    }
    // Reads returned values back into a record. Names are resolved on a copy, so the caller's
    // sequence stays as execute left it and can still be checked.
    static TwSyncPrefs Prefs(const TwSequence& values) {
        TwSyncPrefs prefs;
        TwSequence copy(TwPropertyValue::StaticClass());
        copy.Assign(values);
        TwSyncPrefs::StaticClass()->ResolvePropertyValues(copy);
        prefs.ApplyValues(copy);
        return prefs;
    }
    // The loop does not stop at a match, so with equal texts the last one ends up selected. A
    // failed ASSERT leaves this helper, not the calling test.
    static void Select(UiListBox* list, const char16_t* text) {
        ASSERT_TRUE(list);
        for (uint16_t i = 0; i < list->GetEntryCount(); ++i)
            if (list->GetEntry(i) == ZepString(text))
                list->SelectEntryPos(i);
    }

    ZepRef<ResourceView> view_;
};

TEST_F(PilotDialog, MappingsAndTheCalendarChosenInTheDialogComeBack) {
    TwSequence values(TwPropertyValue::StaticClass());
    TwSyncPrefs start;
    start.SyncAddressBook = 0;
    start.CalendarUid = u"anna";
    // Uid 2 belongs to "Personal" in the list passed to execute, so this mapping must survive the
    // constructor, unlike the one with Uid 9.
    auto* kept = static_cast<TwSyncCategoryMapping*>(start.TodoCategoryMap.InsertNew(0));
    kept->Category = u"Home";
    kept->Uid = 2;
    auto* gone = static_cast<TwSyncCategoryMapping*>(start.TodoCategoryMap.InsertNew(1));
    gone->Category = u"Old";
    gone->Uid = 9;  // no handheld category has it
    start.GetValues(values);

    bool ran = false;
    // The handler runs while the dialog is executing. `ran` is checked afterwards because
    // expectations in a handler that was never called would pass unnoticed.
    script().PushDialogHandler([&](UiDialog& running) {
        ran = true;
        auto& dialog = dynamic_cast<TwPilotMappingDialog&>(running);
        ASSERT_EQ(dialog.Rows().GetLength(), 1u) << "the mapping without a category is gone";
        EXPECT_EQ(dialog.Rows().At<TwSyncMappingBrowserObject>(0).HHCategory,
                  ZepString(u"Personal"));
        EXPECT_EQ(dialog.CategoryList()->GetEntryCount(), 2u) << "the owner's categories";
        EXPECT_EQ(dialog.PilotCategoryList()->GetEntryCount(), 4u);
        ASSERT_EQ(dialog.CalendarList()->GetEntryCount(), 3u);
        EXPECT_EQ(dialog.CalendarList()->GetEntry(0), ZepString(u"Anna"))
            << "the last answer first";
        EXPECT_FALSE(dialog.RemoveEnabled()) << "no current row";

        // Sent although the button is disabled: the action itself has to cope with having no
        // current row.
        dialog.HandleAction(u"!Remove");  // nothing to remove
        EXPECT_EQ(dialog.Rows().GetLength(), 1u);
        dialog.UpdateButtons();
        EXPECT_FALSE(dialog.AddEnabled());
        Select(dialog.CategoryList(), u"Work");
        // Selected by position, since Select would settle on the other "Business" at position 3.
        dialog.PilotCategoryList()->SelectEntryPos(1);  // the first "Business"
        dialog.UpdateButtons();
        EXPECT_TRUE(dialog.AddEnabled());
        dialog.HandleAction(u"!Add");
        // "Work" is still selected on the desktop side, so this adds a second Work row that
        // differs from the previous one just in its handheld id.
        dialog.PilotCategoryList()->SelectEntryPos(3);  // the second one, another category
        dialog.HandleAction(u"!Add");
        EXPECT_EQ(dialog.Rows().GetLength(), 3u);
        // Row 0 is the Home mapping with Uid 2. Removing it from Uids 2, 1, 4 leaves 1, 4, the
        // order checked after execute.
        dialog.MappingList()->SelectEntryPos(0);
        dialog.UpdateButtons();
        EXPECT_TRUE(dialog.RemoveEnabled());
        dialog.HandleAction(u"!Remove");
        EXPECT_EQ(dialog.Rows().GetLength(), 2u);
        // The view answers owner, anna, twin and the list shows them reversed, so the stored
        // "anna" sits at position 1 and "twin" at 0.
        EXPECT_EQ(dialog.CalendarList()->GetSelectEntryPos(), 1) << "anna, the second Anna";
        dialog.CalendarList()->SelectEntryPos(0);  // the other Anna
        dialog.HandleAction(u"!Ok");
    });
    ZepRef<XPilotConfigDialog> service = Service();
    ASSERT_TRUE(service->execute(
        values,
        Categories({{u"Unfiled", 0}, {u"Business", 1}, {u"Personal", 2}, {u"Business", 4}})));
    ASSERT_TRUE(ran);
    EXPECT_EQ(values.GetLength(), 12u) << "every preference";
    const TwSyncPrefs back = Prefs(values);
    EXPECT_EQ(back.CalendarUid, ZepString(u"twin")) << "the user chosen, not the first of the name";
    // Set to 0 before the dialog and not touched in it, so a 0 here shows that the value passed
    // through; SyncEvents was left at its default.
    EXPECT_EQ(back.SyncAddressBook, 0);
    EXPECT_EQ(back.SyncEvents, 1);
    ASSERT_EQ(back.TodoCategoryMap.GetLength(), 2u);
    EXPECT_EQ(back.TodoCategoryMap.At<TwSyncCategoryMapping>(0).Category, ZepString(u"Work"));
    // Both rows read Work and Business, so just the ids 1 and 4 can show that the two were kept
    // apart.
    EXPECT_EQ(back.TodoCategoryMap.At<TwSyncCategoryMapping>(0).Uid, 1) << "by id, not by name";
    EXPECT_EQ(back.TodoCategoryMap.At<TwSyncCategoryMapping>(1).Uid, 4);
    EXPECT_EQ(back.TodoCategoryMap.At<TwSyncCategoryMapping>(1).Category, ZepString(u"Work"));
}

TEST_F(PilotDialog, EmptyValuesComeBackAsTheDefaultsAndCancelLeavesThemAlone) {
    TwSequence values(TwPropertyValue::StaticClass());
    // Accepts at once, so whatever comes back was supplied by the defaults, not by the script.
    script().PushDialogHandler([](UiDialog& running) {
        dynamic_cast<TwPilotMappingDialog&>(running).HandleAction(u"!Ok");
    });
    ASSERT_TRUE(Service()->execute(values, TwAny()));
    EXPECT_EQ(values.GetLength(), 12u);
    const TwSyncPrefs back = Prefs(values);
    // The sum of 3 stands for three switches at 1.
    EXPECT_EQ(back.SyncEvents + back.SyncTasks + back.SyncAddressBook, 3);
    EXPECT_EQ(back.DontSyncPrivate, 0);
    EXPECT_EQ(back.SyncAction, 1);

    TwSequence mine(TwPropertyValue::StaticClass());
    // One property that is no preference serves as a marker: had Cancel written the preferences
    // back, the sequence would hold 12 values as above instead of this one.
    TwAddPropertyValue(mine, u"NoSuchPreference", TwAny());
    script().PushDialogHandler([](UiDialog& running) {
        dynamic_cast<TwPilotMappingDialog&>(running).HandleAction(u"!Cancel");
    });
    EXPECT_FALSE(Service()->execute(mine, TwAny()));
    EXPECT_EQ(mine.GetLength(), 1u) << "the caller's values stay as they came";
}

}  // namespace
