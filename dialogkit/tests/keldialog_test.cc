/*
 * Runs whole dialogs and windows built from resources against a task record, with a script playing
 * the user. A test builds the host, queues a handler and calls Execute, which makes the windows,
 * loads the values and runs the handler until an action or EndDialog ends it; only the OK action
 * stores values back. Other tests cover layout, help ids, lookup and enable lists, and the last
 * two use a control list without any dialog. The creators, help ids and script are global, so the
 * fixture resets them around each of its tests.
 */
#include <gtest/gtest.h>

#include "dialogkit/kelclientwindow.h"
#include "dialogkit/keldialog.h"
#include "dialogkit/kelwindow.h"
#include "dialogkit/tests/taskrecord.h"
#include "dialogkit/tests/testdialogcontrols.h"
#include "dialogkit/twhelpidregistry.h"
#include "objectmodel/twsequence.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"

namespace dialogtest {
namespace {

constexpr uint16_t kTaskDialog = 600;
constexpr uint16_t kCyclesDialog = 601;
constexpr uint16_t kProgressWindow = 602;

class KelHosts : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        RegisterCreators();
        TwHelpIdRegistry::Instance().Clear();
        script().Enable(true);
        script().Reset();
        module = ResourceManager::OpenModule("tidetest");
        // A fatal failure in SetUp makes the framework skip the test body, so tests can use the
        // module unchecked.
        ASSERT_NE(module, nullptr);
        // Note is left unset on purpose: the tests expect an absent optional to arrive as empty
        // text.
        task.Subject = u"Call Ann";
        task.Location = u"Room 2";
        task.Private = 1;
    }
    void TearDown() override {
        script().Reset();
        KelCreatorRegistry::Clear();
        TwHelpIdRegistry::Instance().Clear();
    }
    static UiTestScript& script() { return UiApplication::Instance().Script(); }
    ResourceId Id(uint16_t number) const {
        return ResourceId(number, kResourceTypeDialog, module.get());
    }
    // Looks up by name and checks the class in one step. A failed check is only recorded, because
    // a fatal one needs a function returning void, so the caller still receives null.
    template <class T = KelControl>
    static T* Named(KelControlList& list, const char16_t* name) {
        auto* control = dynamic_cast<T*>(list.FindByName(ZepString(name)));
        EXPECT_NE(control, nullptr) << "no control of that name and class";
        return control;
    }
    // Reads the platform widget and not the record, so the window must exist; for a dialog that
    // means from inside a handler.
    static ZepString Text(KelControlList& list, const char16_t* name) {
        return Named<Edit>(list, name)->platform->GetText();
    }
    // Presses the push button of that name as a person would.
    static void Press(KelControlList& list, const char16_t* name) {
        Named<Push>(list, name)->platform->Click();
    }

    // Ids made by the fixture point into this module, so it has to live as long as the hosts built
    // from them.
    std::unique_ptr<ResourceManager> module;
    TaskRecord task;
};

TEST_F(KelHosts, OkLoadsEditsAndStoresTheValues) {
    KelDialog dialog(nullptr, Id(kTaskDialog), &task);
    KelControlList& list = dialog.GetControlList();
    EXPECT_EQ(dialog.GetText(), ZepString(u"Task")) << "the title is the top window's text";
    // Passing false asks for the window without creating it, which shows that constructing the
    // dialog builds only the tree.
    EXPECT_EQ(Named<Edit>(list, u"Subject")->GetWindow(false), nullptr)
        << "no window before the run";

    // Without this flag the test could pass even if the handler, and every check inside it, never
    // ran.
    bool ran = false;
    script().PushDialogHandler([&](UiDialog&) {
        ran = true;
        EXPECT_EQ(Text(list, u"Subject"), ZepString(u"Call Ann"));
        EXPECT_EQ(Text(list, u"Location"), ZepString(u"Room 2"));
        EXPECT_TRUE(Named<Check>(list, u"Private")->platform->IsChecked());
        EXPECT_EQ(Text(list, u"Note"), ZepString()) << "an absent optional arrives empty";
        // The record has no such property, yet the control is still loaded once and receives empty
        // text, so a stale value cannot stay on screen.
        EXPECT_EQ(Named<Edit>(list, u"Unknown")->loads, 1) << "an unknown property is loaded";
        EXPECT_EQ(Text(list, u"Unknown"), ZepString());
        // The change goes to the widget alone; the record keeps "Call Ann" until the OK action
        // stores the values.
        Named<Edit>(list, u"Subject")->platform->SetText(u"Call Bob");
        Press(list, u"!Ok");
    });
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(script().Shown(), (std::vector<std::string>{"dialog: Task"}));
    EXPECT_EQ(task.Subject, ZepString(u"Call Bob"));
    EXPECT_EQ(task.Location, ZepString(u"Room 2"));
    EXPECT_EQ(task.Private, 1);

    // The unnamed edit field was never loaded.
    for (size_t i = 0; i < list.Count(); ++i) {
        // A control without a name has no property to ask for, so loading must pass it by.
        if (auto* edit = dynamic_cast<Edit*>(list.At(i)); edit && edit->GetName().IsEmpty()) {
            EXPECT_EQ(edit->loads, 0);
        }
    }
}

TEST_F(KelHosts, CancelAndOtherEndsStoreNothing) {
    struct Row {
        const char* name;
        // Both rows share one record, so a value stored by the first would also show in the
        // second.
        const char16_t* button;  // null: the dialog ends without a button
    } rows[] = {{"cancel", u"!Cancel"}, {"closed", nullptr}};
    for (const Row& row : rows) {
        KelDialog dialog(nullptr, Id(kTaskDialog), &task);
        KelControlList& list = dialog.GetControlList();
        script().PushDialogHandler([&](UiDialog& running) {
            Named<Edit>(list, u"Subject")->platform->SetText(u"Changed");
            if (row.button)
                Press(list, row.button);
            else
                running.EndDialog(7);
        });
        // Cancel gives 0, while ending the dialog directly passes its own number through, here 7.
        // Neither counts as OK, so the edited subject is dropped.
        EXPECT_EQ(dialog.Execute(), row.button ? 0 : 7) << row.name;
        EXPECT_EQ(task.Subject, ZepString(u"Call Ann")) << row.name;
    }
}

TEST_F(KelHosts, OtherActionsAndNoDataObject) {
    // With a null data object both loading and storing have nothing to work on, yet the run must
    // still start and end normally.
    KelDialog dialog(nullptr, Id(kTaskDialog), nullptr);
    KelControlList& list = dialog.GetControlList();
    script().PushDialogHandler([&](UiDialog&) {
        EXPECT_EQ(Text(list, u"Subject"), ZepString()) << "nothing to load from";
        dialog.HandleAction(u"!Help");
        EXPECT_TRUE(dialog.IsInExecute()) << "other actions do not end the run";
        Press(list, u"!Ok");
    });
    EXPECT_EQ(dialog.Execute(), 1);
}

TEST_F(KelHosts, LayoutSizesTheDialogToItsTree) {
    KelDialog dialog(nullptr, Id(kTaskDialog), &task);
    KelControlList& list = dialog.GetControlList();
    KelControl* root = dialog.GetRoot();
    // Layout happens as part of the run, so a handler that ends at once is enough to get the
    // sizes.
    script().PushDialogHandler([&](UiDialog& running) { running.EndDialog(0); });
    dialog.Execute();
    // Root: a margin around 4 edit rows + group margins, then four more rows.
    const UiSize pref(100 + 4 * kMargin, 8 * 20 + 4 * kMargin);
    // The edit rows sit inside two nested margins, which gives 2 * kMargin on each side and 4 *
    // kMargin per axis. Eight rows of 20 add 160 to the height.
    EXPECT_EQ(root->GetSize(0), pref.width);
    EXPECT_EQ(root->GetSize(1), pref.height);
    EXPECT_EQ(dialog.GetOutputSizePixel(), UiSize(pref.width, pref.height));
    EXPECT_EQ(dialog.GetMinOutputSizePixel(), pref);
    UiWindow* location = Named(list, u"Location")->GetWindow(false);
    ASSERT_NE(location, nullptr);
    // Location is the second row: it starts after both margins and one row of 20.
    EXPECT_EQ(location->GetPosPixel(), UiPoint(2 * kMargin, 2 * kMargin + 20));
    EXPECT_EQ(location->GetSizePixel(), UiSize(100, 20));
    EXPECT_EQ(location->GetParent(), &dialog) << "controls live in the dialog window";

    // A resize lays the tree out over the new output area.
    dialog.SetOutputSizePixel(UiSize(300, 400));
    // Pending messages are run before the sizes are read, so that the resize has been handled by
    // then. The width grows to 300 less the four margins, while the row height stays 20.
    dialog.Show();
    UiApplication::Instance().RunPending();
    EXPECT_EQ(root->GetSize(0), 300);
    EXPECT_EQ(location->GetSizePixel(), UiSize(300 - 4 * kMargin, 20));
    dialog.Hide();
}

TEST_F(KelHosts, HelpIdsOfTheDialogAndItsControls) {
    auto& registry = TwHelpIdRegistry::Instance();
    // Entries must be present before the dialog is built, because its own id is checked right
    // after construction. A control's key joins the names of the named groups above it with its
    // class and name.
    registry.AddEntry(u"TaskDialog", 36200);
    registry.AddEntry(u"TaskDialog/Details/KelEditControl(Subject)", 36201);
    KelDialog dialog(nullptr, Id(kTaskDialog), &task);
    KelControlList& list = dialog.GetControlList();
    EXPECT_EQ(dialog.GetHelpId(), 36200);
    struct Row {
        const char16_t* name;
        const char16_t* key;
        // 0 means that the registry has no entry for the key.
        uint16_t id;
    } rows[] = {
        {u"Subject", u"TaskDialog/Details/KelEditControl(Subject)", 36201},
        {u"Private", u"TaskDialog/Details/KelCheckBoxControl(Private)", 0},
        {u"Unknown", u"TaskDialog/KelEditControl(Unknown)", 0},
        {u"!Ok", u"TaskDialog/KelPushButtonControl(!Ok)", 0},
    };
    for (const Row& row : rows) {
        KelControl* control = Named(list, row.name);
        EXPECT_EQ(control->GetHelpKey(), ZepString(row.key));
        // Asking with true creates the window on demand, and it must carry its help id from then
        // on without the dialog being run.
        EXPECT_EQ(control->GetWindow(true)->GetHelpId(), row.id) << ZepString(row.key).ToUtf8();
    }
    EXPECT_EQ(GetHelpId("TaskDialog/Details/KelEditControl(Subject)"), 36201);
}

TEST_F(KelHosts, FindByNameAndWindow) {
    KelDialog dialog(nullptr, Id(kTaskDialog), &task);
    KelControlList& list = dialog.GetControlList();
    KelControl* first = list.At(0);
    EXPECT_EQ(first, dialog.GetRoot()) << "the root registers first";
    KelControl* last = list.At(list.Count() - 1);
    EXPECT_EQ(list.FindByName(u"!Cancel"), last) << "the very last control is found";
    // The search runs backwards and starts just before the given control, so nothing is left
    // before the first one. With null or no start it begins at the end of the list.
    EXPECT_EQ(list.FindByName(u"TaskDialog", first), nullptr) << "nothing before the first";
    KelControlList other;
    EXPECT_EQ(list.FindByName(u"Subject", nullptr), Named(list, u"Subject"));
    EXPECT_EQ(list.FindByName(u"Nothing"), nullptr);

    // Two controls of one name: the later first, then the earlier.
    Edit extra(nullptr, &list, nullptr);
    // This control joined the list last, so the backward search meets it before the Subject that
    // came with the dialog. Feeding each result back in as the start walks through all namesakes
    // and ends with null.
    extra.SetName(u"Subject");
    EXPECT_EQ(list.FindByName(u"Subject"), &extra);
    EXPECT_EQ(list.FindByName(u"Subject", &extra)->GetParent()->GetName(), ZepString(u"Details"));
    EXPECT_EQ(list.FindByName(u"Subject", list.FindByName(u"Subject", &extra)), nullptr);
    Edit stray(nullptr, &other, nullptr);
    // A start that belongs to another list gives null and does not fall back to a search from the
    // end.
    EXPECT_EQ(list.FindByName(u"Subject", &stray), nullptr) << "`after` not in the list";

    KelControl* location = Named(list, u"Location");
    EXPECT_EQ(list.FindByWindow(location->GetWindow(true)), location);
    // Controls without a window also answer null, so a plain comparison would wrongly match the
    // first of them.
    EXPECT_EQ(list.FindByWindow(nullptr), nullptr);
    UiWindow stranger(nullptr);
    EXPECT_EQ(list.FindByWindow(&stranger), nullptr);
    // The lookup by window has to ask each control without creating anything, or a single search
    // would build every window.
    EXPECT_EQ(Named(list, u"Note")->GetWindow(false), nullptr) << "finding creates no windows";
}

TEST_F(KelHosts, EnableListsThatNameEachOtherEnd) {
    KelDialog dialog(nullptr, Id(kCyclesDialog), nullptr);
    KelControlList& list = dialog.GetControlList();
    Check* a = Named<Check>(list, u"A");
    Check* b = Named<Check>(list, u"B");
    Check* c = Named<Check>(list, u"C");
    Check* d = Named<Check>(list, u"D");
    struct Row {
        const char* name;
        // The flag is what the caller asks for, and the states are the checks of A and B. In the
        // second row A is enabled but unchecked, so B is disabled, and C goes with it although B's
        // own state is true.
        bool flag, aState, bState;
        bool a, b, c;  // enabled afterwards
    } rows[] = {
        {"disabling disables the whole tree", false, true, true, false, false, false},
        {"a false state disables its branch", true, false, true, true, false, false},
        {"enabling follows the states", true, true, false, true, true, true},
    };
    // The rows run on the same controls in order, so the third must also undo what the first two
    // disabled.
    for (const Row& row : rows) {
        a->state = row.aState;
        b->state = row.bState;
        // The lists refer back to one another, so the walk has to stop at a control it is already
        // handling, or this call would never return.
        list.ApplyEnableLists({ZepString(u"A")}, row.flag);
        EXPECT_EQ(a->enabled, row.a) << row.name;
        EXPECT_EQ(b->enabled, row.b) << row.name;
        EXPECT_EQ(c->enabled, row.c) << row.name;
        EXPECT_EQ(a->GetWindow(false)->IsEnabled(), row.a) << row.name;
    }
    // Counts the calls, which also catches an enable that would leave the visible state unchanged.
    EXPECT_EQ(d->enables, 0) << "a control named in no list is left alone";
    list.EnableByName(u"D", false);
    EXPECT_FALSE(d->enabled);
}

TEST_F(KelHosts, ClickingACheckBoxAppliesItsEnableList) {
    task.Private = 0;
    KelDialog dialog(nullptr, Id(kTaskDialog), &task);
    KelControlList& list = dialog.GetControlList();
    script().PushDialogHandler([&](UiDialog&) {
        Check* check = Named<Check>(list, u"Private");
        UiWindow* note = Named(list, u"Note")->GetWindow(false);
        // The record starts with Private at 0, so the first click checks the box and enables Note,
        // and the second reverses both. The stored value is therefore 0 again.
        check->platform->Click();
        EXPECT_TRUE(note->IsEnabled());
        check->platform->Click();
        EXPECT_FALSE(note->IsEnabled());
        Press(list, u"!Ok");
    });
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(task.Private, 0);
}

TEST_F(KelHosts, NonModalWindow) {
    KelWindow window(nullptr, Id(kProgressWindow), &task);
    KelControlList& list = window.GetControlList();
    KelControl* subject = Named(list, u"Subject");
    ASSERT_NE(subject->GetWindow(false), nullptr) << "windows are made at construction";
    EXPECT_EQ(window.GetOutputSizePixel(), UiSize(100 + 2 * kMargin, 20 + 2 * kMargin));
    EXPECT_EQ(Text(list, u"Subject"), ZepString()) << "values are not loaded at construction";
    // Unlike the modal dialog, this window leaves loading and storing to its caller; each happens
    // only when asked for.
    window.LoadValues();
    EXPECT_EQ(Text(list, u"Subject"), ZepString(u"Call Ann"));
    // The OK action does not close this window: its edit field is still written to and stored
    // afterwards.
    window.HandleAction(u"!Ok");
    static_cast<UiEdit*>(subject->GetWindow(false))->SetText(u"Written");
    window.StoreValues();
    EXPECT_EQ(task.Subject, ZepString(u"Written"));
}

TEST_F(KelHosts, ClientWindowLaysOutItsTree) {
    KelClientWindow pane(nullptr);
    pane.Resize();  // no tree yet: nothing happens
    KelControlList list;
    auto rec = ResourceId(kProgressWindow, kResourceTypeDialog, module.get());
    // The id was made with the dialog type, so it needs a control class before the registry can
    // choose a creator for the root.
    rec.DefaultClass(kCellClass);
    // The pane takes ownership of the tree and hands back a plain pointer, which is valid until
    // the control is replaced.
    KelControl* root =
        pane.SetControl(KelCreatorRegistry::Create(nullptr, &list, nullptr, rec, true));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParentWindow(), &pane);
    pane.SetOutputSizePixel(UiSize(240, 90));
    pane.Resize();
    EXPECT_EQ(root->GetSize(0), 240);
    EXPECT_EQ(root->GetSize(1), 90);
    // The row takes the full width less a margin on each side, but keeps its height of 20 in a
    // pane 90 high.
    EXPECT_EQ(Named(list, u"Subject")->GetWindow(false)->GetSizePixel(),
              UiSize(240 - 2 * kMargin, 20));
    // The list is declared after the pane and so is destroyed before it. Dropping the tree here
    // lets the controls leave the list while it still exists; root must not be used after this.
    pane.SetControl(nullptr);
    EXPECT_EQ(list.Count(), 0u) << "the previous tree is deleted";
}

TEST_F(KelHosts, MissingOrUnbuildableResourceIsRefused) {
    EXPECT_THROW(KelDialog(nullptr, Id(999), &task), ResourceError);
    // Cleared only after the first check, so that the first failure is due to the missing resource
    // and this one to a root that no creator can build. Both come from the constructor, so no
    // half-built dialog is returned.
    KelCreatorRegistry::Clear();
    EXPECT_THROW(KelDialog(nullptr, Id(kTaskDialog), &task), ResourceError);
}

// Notes every exchange; answers "<name>=" texts on GetValue.
class RecordingAccess : public KelValueAccess {
  public:
    void GetValue(const ZepString& name, TwAny& value) override {
        log.push_back("get " + name.ToUtf8());
        // The answer contains the name that was asked for, so the text in a control shows which
        // request filled it.
        ZepString text = name + ZepString(u"=");
        value.SetValue(&text, TwUStringType::Instance());
    }
    void SetValue(const ZepString& name, const TwAny& value) override {
        // As gives null when the value holds another type; the log then shows "?" and the
        // comparison fails visibly.
        const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
        log.push_back("set " + name.ToUtf8() + " " + (text ? text->ToUtf8() : "?"));
    }
    std::vector<std::string> log;
};

TEST(KelControlList, ExchangesUnderWholeNamesLastFirstAndSkipsActions) {
    TwRegisterBaseTypes();
    KelControlList list;
    // Declared after the list so that the edits are destroyed first and can still unregister from
    // it.
    std::vector<std::unique_ptr<Edit>> edits;
    for (const char16_t* name : {u"Categories:Left", u"", u"!Ok", u"Categories:Right"}) {
        edits.push_back(std::make_unique<Edit>(nullptr, &list, nullptr));
        edits.back()->SetName(name);
    }
    UiWindow host(nullptr);
    for (auto& e : edits)
        e->SetOwnerWindow(&host);
    RecordingAccess access;
    // Visits the controls from the last to the first, so Right comes before Left. The empty name
    // and the one starting with "!" are passed over.
    list.LoadValues(access);
    EXPECT_EQ(access.log,
              (std::vector<std::string>{"get Categories:Right", "get Categories:Left"}));
    EXPECT_EQ(edits[0]->platform->GetText(), ZepString(u"Categories:Left="));
    EXPECT_EQ(edits[1]->loads, 0) << "an unnamed control";
    EXPECT_EQ(edits[2]->loads, 0) << "an action";
    access.log.clear();
    edits[3]->platform->SetText(u"Red");
    list.StoreValues(access);
    EXPECT_EQ(access.log, (std::vector<std::string>{"set Categories:Right Red",
                                                    "set Categories:Left Categories:Left="}));
    // The list hands over the whole name, colon included; cutting it down to the property is a
    // separate step left to the receiver.
    EXPECT_EQ(KelValueListSource::PropertyName(edits[3]->GetName()), ZepString(u"Categories"));
}

TEST(KelValueListSource, BaseListAnswersNoValues) {
    TwRegisterBaseTypes();
    KelControlList list;
    KelValueListSource& source = list;
    EXPECT_EQ(source.TextQuery(), ZepString(u"1"));
    TwSequence labels(TwUStringType::Instance());
    // The outputs are filled with old content first, so that a method which merely returns without
    // clearing them is caught.
    ZepString stale = u"stale";
    labels.InsertCopy(0, &stale);
    source.GetValueLabels(labels, u"Categories:Left");
    EXPECT_TRUE(labels.IsEmpty());
    ZepString text = u"x";
    source.LabelForKey(text, u"Priority", 2);
    EXPECT_TRUE(text.IsEmpty());
    // -1 stands for no key, since a label can belong to key 0.
    EXPECT_EQ(source.KeyForLabel(u"Priority", u"High"), -1);
    text = u"x";
    source.TextForValue(text, u"Priority", u"2");
    EXPECT_TRUE(text.IsEmpty());
    text = u"x";
    source.ValueForText(text, u"Priority", u"High");
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(KelValueListSource::PropertyName(u"Categories:Left"), ZepString(u"Categories"));
    // The cut is made at the first colon, so "Categories:Right:2" gives "Categories" and not
    // "Categories:Right". A name without a colon is returned whole.
    EXPECT_EQ(KelValueListSource::PropertyName(u"Categories:Right:2"), ZepString(u"Categories"));
    EXPECT_EQ(KelValueListSource::PropertyName(u"Subject"), ZepString(u"Subject"));
}

}  // namespace
}  // namespace dialogtest
