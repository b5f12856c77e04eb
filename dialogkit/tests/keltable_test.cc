// The grid table and the page switcher: the distribution of room over tracks, grids built from
// records, weights, page selection, and one dialog laid out by a table and saved as a picture
// (table_dialog.png in the test's build folder) for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelchoicecontrols.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/keldialog.h"
#include "dialogkit/kelhtabcontrol.h"
#include "dialogkit/keltablecontrol.h"
#include "dialogkit/kelunits.h"
#include "dialogkit/kelvtoolboxcontrol.h"
#include "dialogkit/kelzordercontrol.h"
#include "dialogkit/twhelpidregistry.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twrecordclass.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uitextcontrols.h"
#include "platform/win/uitoolbox.h"

namespace tabletest {

// The data behind the dialog test. Its property names equal the names of the dialog's two edit
// controls, which is how the texts get from the record to the fields and back.
class ContactRecord : public TwObject {
    TW_RECORD_CLASS(ContactRecord)
  public:
    // A property is reached through its offset and type, so the type given here must match the
    // member's declared type.
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Name", TW_OFFSET_OF(ContactRecord, Name), TwUStringType::Instance());
        c.AddProperty(u"Location", TW_OFFSET_OF(ContactRecord, Location),
                      TwUStringType::Instance());
    }
    ZepString Name;
    ZepString Location;
};

inline TW_DEFINE_RECORD_CLASS(ContactRecord, u"TableTestContactRecord", 1)

    namespace {
    // A leaf of preferred 50 x 20, minimum 10 x 5 and no maximum unless its record says
    // otherwise, with a plain window.
    class Leaf : public KelControl {
      public:
        // With read false the leaf takes nothing from a record and keeps its built-in sizes. The
        // class number 450 is the one the fixture registers Create under, so records of that class
        // produce leaves.
        Leaf(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
             bool read)
            : KelControl(parent, list, owner, WithClass(id, 450)) {
            if (read) {
                ReadResource(list, owner, id);
                ReleaseResource();
            }
        }
        // Has the signature the creator registry expects, which lets records name a leaf as a
        // child of a table or page.
        static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                                  KelActionHandler* owner, const ResourceId& id,
                                                  bool read) {
            return std::make_unique<Leaf>(parent, list, owner, id, read);
        }
        ZepString GetClassName() const override { return ZepString(u"Leaf"); }
        // The fallbacks are plain pixels, while sizes from a record are compared with Px() values
        // in the tests. That is why the weight zero test adds a bare 10 to a converted 40.
        int32_t GetPrefSize(int axis) override {
            return KelOrDefault(axis == 0 ? 50 : 20, GetResourcePrefSize(axis));
        }
        int32_t GetMinSize(int axis) override {
            return KelOrDefault(axis == 0 ? 10 : 5, GetResourceMinSize(axis));
        }
        std::unique_ptr<UiWindow> CreateWindow() override {
            return std::make_unique<UiWindow>(GetParentWindow());
        }
    };

    // Converts along one axis at a time, because the horizontal and vertical scale of logical
    // units may differ. The other component stays 0.
    int32_t Px(int32_t logical, int axis) {
        return axis == 0 ? KelLogicToPixel(UiSize(logical, 0)).width
                         : KelLogicToPixel(UiSize(0, logical)).height;
    }

    // Calls the distribution directly, without controls or records, so a failure here points at
    // the arithmetic and not at the grid.
    TEST(KelDistributeTracks, SharesExactlyAndFixesAtTheLimits) {
        struct Row {
            const char* name;
            std::vector<KelTrack> tracks;
            int32_t available;
            std::vector<int32_t> expect;
        };
        // A track lists minimum, maximum, preferred size, result, weight and the fixed flag. In
        // the first row 120 are wanted and 90 available, so each track gives up 15. In the maximum
        // row the surplus of 80 would bring both to 100; the second stops at 70 and the first
        // takes the remaining 130. With weights 30 and 10 a surplus of 40 splits into 30 and 10.
        // In the last row 10 / 3 gives 3 per track, and one pixel stays unassigned.
        const Row rows[] = {
            {"two equal tracks share the shortage",
             {{0, 0x7fff, 60, 0, 10, false}, {0, 0x7fff, 60, 0, 10, false}},
             90,
             {45, 45}},
            {"a minimum fixes the last track",
             {{0, 0x7fff, 60, 0, 10, false}, {50, 0x7fff, 60, 0, 10, false}},
             90,
             {40, 50}},
            {"a maximum fixes a growing track",
             {{0, 0x7fff, 60, 0, 10, false}, {0, 70, 60, 0, 10, false}},
             200,
             {130, 70}},
            {"weights share in proportion",
             {{0, 0x7fff, 10, 0, 30, false}, {0, 0x7fff, 10, 0, 10, false}},
             60,
             {40, 20}},
            {"a fixed track keeps its preferred size",
             {{40, 40, 40, 0, 0, true}, {0, 0x7fff, 40, 0, 10, false}},
             60,
             {40, 20}},
            {"an exact fit changes nothing",
             {{0, 0x7fff, 30, 0, 10, false}, {0, 0x7fff, 50, 0, 10, false}},
             80,
             {30, 50}},
            {"fractions are truncated",
             {{0, 0x7fff, 0, 0, 10, false},
              {0, 0x7fff, 0, 0, 10, false},
              {0, 0x7fff, 0, 0, 10, false}},
             10,
             {3, 3, 3}},
        };
        for (const Row& row : rows) {
            // Worked on as a copy, since the results are written into the tracks and the rows are
            // const.
            std::vector<KelTrack> tracks = row.tracks;
            KelDistributeTracks(tracks, row.available);
            for (size_t i = 0; i < tracks.size(); ++i)
                EXPECT_EQ(tracks[i].result, row.expect[i]) << row.name << ", track " << i;
        }
    }

    // Builds control trees from the records of the test module. A test calls Build, asks for sizes
    // or calls Layout, and then looks up single controls by name.
    class KelTable : public ::testing::Test {
      protected:
        void SetUp() override {
            // The registry outlives a single test, so it is emptied first. The leaf's creator has
            // to be registered after this or it would be lost again.
            KelCreatorRegistry::Clear();
            TwRegisterFactories();
            KelCreatorRegistry::Register(450, &Leaf::Create);
            module = ResourceManager::OpenModule("tidetest");
            // A fatal failure in SetUp makes the test framework skip the test body, so Build can
            // rely on the module.
            ASSERT_NE(module, nullptr);
            host = std::make_unique<UiWindow>(nullptr);
        }
        void TearDown() override {
            // The tree goes while its host window and control list are still there. The order of
            // the members below gives the same sequence.
            root.reset();
            KelCreatorRegistry::Clear();
        }
        // Returns a plain pointer into the tree that root owns, or null if the record gives
        // another class. A second Build in the same test replaces root and destroys the first
        // tree, so pointers from the earlier call must not be used afterwards.
        template <class T>
        T* Build(uint16_t number, uint16_t type) {
            root = KelCreatorRegistry::Create(nullptr, &list, nullptr,
                                              ResourceId(number, type, module.get()), true);
            // Size queries create windows: they belong in the host from the start.
            if (root)
                root->SetOwnerWindow(host.get());
            return dynamic_cast<T*>(root.get());
        }
        // Needs a successful Build. Windows come first so that placing the controls has something
        // to move; then the width is set on axis 0 and the height on axis 1.
        void Layout(UiSize size) {
            root->CreateWindows();
            root->SetPosSize(0, 0, size.width);
            root->SetPosSize(1, 0, size.height);
        }
        KelControl* Named(const char16_t* name) { return list.FindByName(ZepString(name)); }

        // Destruction runs from the last member to the first: the tree, its host, the list it was
        // created with, and finally the module its records came from.
        std::unique_ptr<ResourceManager> module;
        KelControlList list;
        std::unique_ptr<UiWindow> host;
        std::unique_ptr<KelControl> root;
    };

    TEST_F(KelTable, ASpanningCellTakesTwoSlotsAndSharesItsWidthOut) {
        auto* table = Build<KelTableControl>(800, 405);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetColumns(), 2);
        EXPECT_EQ(table->GetRows(), 2);
        ASSERT_EQ(table->GetSlotCount(), 4u);
        EXPECT_NE(table->GetSlot(0), nullptr);
        // A covered slot is null. That differs from a padding slot, which has a cell without a
        // child, so code walking the slots must test for both.
        EXPECT_EQ(table->GetSlot(1), nullptr) << "covered by the spanning cell";
        EXPECT_EQ(table->GetSlot(2)->GetCellChild(), Named(u"Left"));
        EXPECT_EQ(table->GetSlot(3)->GetCellChild(), Named(u"Right"));
        const int32_t spacing = Px(3, 0);
        // The spanning cell wants what its two columns lack, shared in proportion to them.
        const int32_t wide = Px(100, 0), l = Px(20, 0), r = Px(60, 0);
        // With one pixel per unit, 100 - 20 - 60 leaves 20 to hand out. Left gets 20 * 20 / 80 = 5
        // and becomes 25, Right gets 60 * 20 / 80 = 15 and becomes 75. The spacing is not counted
        // towards the spanning cell's wish, so the table wants 103, not 100.
        const int32_t missing = wide - l - r;
        // Multiplying before dividing matters: the quotient missing / (l + r) alone would truncate
        // to 0.
        const int32_t left = l + l * missing / (l + r);
        const int32_t right = r + r * missing / (l + r);
        EXPECT_EQ(table->GetPrefSizeCached(0), left + right + spacing);
        Layout(UiSize(left + right + spacing, 200));
        EXPECT_EQ(Named(u"Left")->GetPos(0), 0);
        EXPECT_EQ(Named(u"Left")->GetSize(0), left);
        EXPECT_EQ(Named(u"Right")->GetPos(0), left + spacing);
        EXPECT_EQ(Named(u"Right")->GetSize(0), right);
        EXPECT_EQ(Named(u"Wide")->GetSize(0), left + right + spacing);
        // Two rows of equal weight share the height, truncated.
        const int32_t rowSpacing = Px(3, 1);
        // With a spacing of 3 this is 197 / 2 = 98. The second row then starts at 101, and one
        // pixel at the bottom stays unused.
        const int32_t row = (200 - rowSpacing) / 2;
        EXPECT_EQ(Named(u"Wide")->GetSize(1), row);
        EXPECT_EQ(Named(u"Left")->GetPos(1), row + rowSpacing);
        EXPECT_EQ(Named(u"Left")->GetSize(1), row);
    }

    TEST_F(KelTable, ASpanningCellOverEmptyColumnsGivesEachTheWholeWidth) {
        auto* table = Build<KelTableControl>(801, 405);
        ASSERT_NE(table, nullptr);
        // Both columns are 0 wide on their own, so there is no proportion to share by. Each takes
        // the full 100, which together with the spacing makes 203 at one pixel per unit.
        EXPECT_EQ(table->GetPrefSizeCached(0), 2 * Px(100, 0) + Px(3, 0));
    }

    TEST_F(KelTable, AColumnOfWeightZeroKeepsItsPreferredWidth) {
        auto* table = Build<KelTableControl>(802, 405);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetWeight(0, 0), 0);
        EXPECT_EQ(table->GetWeight(0, 1), 10);
        const int32_t fixed = Px(40, 0);
        // A track of weight 0 cannot shrink, so its preferred width counts as its minimum. The
        // flexible column adds the leaf's built-in minimum of 10.
        EXPECT_EQ(table->GetMinSizeCached(0), fixed + 10) << "the fixed column's preferred width";
        EXPECT_EQ(table->GetPrefSizeCached(0), 2 * fixed);
        // The fixed width adds to the unlimited one as a number: still beyond every limit.
        EXPECT_EQ(table->GetMaxSizeCached(0), fixed + kKelUnset);
        // Wider than preferred, exactly preferred, and narrower but still above the minimum. With
        // a fixed width of 40 the table gets 120, 80 and 60, and the flexible column 80, 40 and
        // 20.
        for (int32_t width : {3 * fixed, 2 * fixed, fixed + 20}) {
            Layout(UiSize(width, 40));
            EXPECT_EQ(Named(u"Fixed")->GetSize(0), fixed) << width;
            EXPECT_EQ(Named(u"Flexible")->GetPos(0), fixed) << width;
            EXPECT_EQ(Named(u"Flexible")->GetSize(0), width - fixed) << width;
            UiWindow* left = Named(u"Fixed")->GetWindow(false);
            UiWindow* right = Named(u"Flexible")->GetWindow(false);
            ASSERT_NE(right, nullptr);
            // Comparing the distance between the two windows keeps the check independent of where
            // the table itself starts.
            EXPECT_EQ(right->GetPosPixel().x - left->GetPosPixel().x, fixed) << width;
            EXPECT_EQ(right->GetSizePixel(), UiSize(width - fixed, 40)) << width;
        }
    }

    TEST_F(KelTable, APageSwitcherPadsItsButtonsAndSelectsByTitle) {
        auto* switcher = Build<KelHTabControl>(803, 408);
        ASSERT_NE(switcher, nullptr);
        EXPECT_EQ(switcher->GetColumns(), 3) << "side by side";
        EXPECT_EQ(switcher->GetRows(), 1);
        // The first two tracks have weight 0 and keep their preferred width, so extra room goes to
        // the third.
        EXPECT_EQ(switcher->GetWeight(0, 0), 0);
        EXPECT_EQ(switcher->GetWeight(0, 1), 0);
        EXPECT_EQ(switcher->GetWeight(0, 2), 10);
        KelTableControl* buttons = switcher->GetButtonTable();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->GetColumns(), 2);
        EXPECT_EQ(buttons->GetRows(), 3);
        // Five buttons in two columns need three rows, which makes six slots; the sixth is filled
        // with an empty cell.
        ASSERT_EQ(buttons->GetSlotCount(), 6u);
        EXPECT_EQ(buttons->GetSlot(5)->GetCellChild(), nullptr) << "the padding cell";
        ASSERT_EQ(switcher->GetButtons().size(), 5u);
        EXPECT_EQ(switcher->GetButtons()[3]->GetText(), ZepString(u"Four"));

        Layout(UiSize(400, 200));
        KelZOrderControl* pages = switcher->GetPageStack();
        EXPECT_TRUE(switcher->GetButtons()[0]->GetState()) << "the first is checked";
        EXPECT_EQ(pages->GetShownChild(), Named(u"P0"));

        // Counts calls of the page change link. The link is set after the layout, so the initial
        // selection of the first page is not included.
        int changes = 0;
        struct Counter {
            // A static function with an untyped object pointer, as the link requires; the pointer
            // passed along is the address of the counter.
            static long Count(void* object, void*) {
                ++*static_cast<int*>(object);
                return 0;
            }
        };
        switcher->SetPageChangedLink(CallbackLink{&changes, &Counter::Count});
        // Clicks the real radio button, so the whole way from the platform event to the page stack
        // is tested. The windows exist because Layout has run.
        auto click = [&](size_t button) {
            static_cast<UiRadioButton*>(switcher->GetButtons()[button]->GetWindow(false))->Click();
        };
        click(1);
        EXPECT_EQ(switcher->GetCurrentPage(), 1);
        EXPECT_EQ(pages->GetShownChild(), Named(u"P1"));
        EXPECT_TRUE(switcher->GetButtons()[1]->GetState());
        EXPECT_FALSE(switcher->GetButtons()[0]->GetState());
        EXPECT_EQ(changes, 1);
        // Button 2 shares its title with button 4. The page is looked up by title, not by button
        // index, and the later match wins, so page 4 appears.
        click(2);
        EXPECT_EQ(switcher->GetCurrentPage(), 4) << "equal titles pick the later page";
        EXPECT_EQ(switcher->GetLastSelected(), 4);
        EXPECT_EQ(pages->GetShownChild(), Named(u"P4"));
        EXPECT_TRUE(Named(u"L4")->GetWindow(false)->IsVisible());
        EXPECT_FALSE(Named(u"L1")->GetWindow(false)->IsVisible());
        switcher->SelectPage(0);
        EXPECT_EQ(pages->GetShownChild(), Named(u"P0"));
        // Page 0 was selected just before, so the result shows that an index out of range is
        // ignored. Clamping to the last page would have given 4.
        switcher->SelectPage(9);  // no such page
        EXPECT_EQ(switcher->GetCurrentPage(), 0);
    }

    TEST_F(KelTable, AStackedSwitcherWithAToolBoxChecksTheItemOfThePage) {
        auto* switcher = Build<KelHTabControl>(804, 408);
        ASSERT_NE(switcher, nullptr);
        EXPECT_EQ(switcher->GetColumns(), 1) << "stacked";
        EXPECT_EQ(switcher->GetRows(), 3);
        // Axis 1 addresses the rows here: stacking turns the weights of the side by side form from
        // columns into rows.
        EXPECT_EQ(switcher->GetWeight(1, 0), 0);
        EXPECT_EQ(switcher->GetWeight(1, 1), 0);
        EXPECT_EQ(switcher->GetWeight(0, 0), 1);
        KelVToolBoxControl* box = switcher->GetToolBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetItems().size(), 2u);
        Layout(UiSize(300, 300));
        switcher->SelectPage(1);
        UiToolBox* tools = box->GetToolBox();
        ASSERT_NE(tools, nullptr);
        // Item ids start at 1 while pages count from 0, so page 1 belongs to item 2.
        EXPECT_TRUE(tools->IsItemChecked(2));
        EXPECT_FALSE(tools->IsItemChecked(1));
        EXPECT_EQ(switcher->GetPageStack()->GetShownChild(), Named(u"Q1"));
        // The pages lie below the selector and the line, a spacing apart.
        EXPECT_GT(Named(u"Q1")->GetPos(1), box->GetPos(1) + box->GetSize(1));
    }

    // A child whose record brings a cell of its own is put into the grid with that cell, so the
    // cell's alignment applies. The parent chain runs from table to cell to child.
    TEST_F(KelTable, AChildsOwnWrapperCellPlacesIt) {
        auto* table = Build<KelTableControl>(807, 405);
        ASSERT_NE(table, nullptr);
        KelControl* inner = Named(u"Inner");
        KelCellControl* cell = table->GetSlot(0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetCellChild(), inner);
        EXPECT_EQ(inner->GetParent(), cell);
        EXPECT_EQ(cell->GetParent(), table);
        EXPECT_EQ(inner->GetResourceChild(), nullptr) << "taken by the table";
        Layout(UiSize(200, 40));
        EXPECT_EQ(inner->GetSize(0), Px(20, 0));
        // At one pixel per unit this is (200 - 20) / 2 = 90.
        EXPECT_EQ(inner->GetPos(0), (200 - Px(20, 0)) / 2) << "centred by its own cell";
    }

    TEST_F(KelTable, DamagedOrEmptyRecordsStillBuildAndLayOut) {
        auto* table = Build<KelTableControl>(806, 405);
        ASSERT_NE(table, nullptr);
        // Two slots remain, one for each of the two cells: the cell with the impossible span stays
        // in the grid as an ordinary one.
        EXPECT_EQ(table->GetSlotCount(), 2u) << "the oversized span is dropped";
        EXPECT_EQ(table->GetRows(), 1);
        Layout(UiSize(300, 100));
        EXPECT_GT(Named(u"Next")->GetPos(0), Named(u"Huge")->GetPos(0));

        // This replaces the first tree, so the table pointer above is no longer valid from here
        // on.
        auto* empty = Build<KelHTabControl>(770, 408);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->GetPrefSizeCached(1), 0);
        Layout(UiSize(100, 100));
        // A request for a page that does not exist leaves the index at 0, even in an empty
        // switcher. An index of 0 is therefore no proof that a page is there.
        empty->SelectPage(1);
        EXPECT_EQ(empty->GetCurrentPage(), 0);
    }

    TEST(KelTableSlots, ACellThatExactlyReachesTheSlotLimitKeepsItsSpan) {
        // The grid holds at most 4096 slots: 64 x 64 fills it, one slot more does not fit.
        struct Row {
            const char* name;
            int plainCellsFirst;
            uint16_t columns, rows;
        };
        const Row rows[] = {
            {"exactly the limit", 0, 64, 64},
            {"one slot beyond it", 1, 64, 64},
        };
        for (const Row& row : rows) {
            // Declared before the table, which keeps using it until it is destroyed.
            KelControlList list;
            KelTableControl table(nullptr, &list, nullptr);
            table.SetColumns(64);
            // A plain cell takes slot 0, so the large cell can no longer start there and its 64 x
            // 64 block would run past the limit.
            for (int i = 0; i < row.plainCellsFirst; ++i)
                table.AddChild(std::make_unique<KelCellControl>(&table, &list, nullptr));
            auto big = std::make_unique<KelCellControl>(&table, &list, nullptr);
            big->SetSpans(row.columns, row.rows);
            // The table takes ownership and big is empty afterwards, so the returned pointer is
            // the way to reach the cell.
            KelCellControl* cell = table.AddChild(std::move(big));
            // The cells were added by hand and not read from a record, so the test asks for the
            // grid itself before looking at slots.
            table.BuildGrid();
            if (row.plainCellsFirst == 0) {
                EXPECT_EQ(cell->GetColumnSpan(), 64) << row.name;
                EXPECT_EQ(cell->GetRowSpan(), 64) << row.name;
                ASSERT_EQ(table.GetSlotCount(), 4096u) << row.name;
                EXPECT_EQ(table.GetRows(), 64) << row.name;
                EXPECT_EQ(table.GetSlot(0), cell) << row.name;
                // The last slot, 63 * 64 + 63. The cell stands in slot 0 alone, and the other 4095
                // slots it covers are null.
                EXPECT_EQ(table.GetSlot(4095), nullptr) << row.name << ": covered by the cell";
            } else {
                // Both spans drop to 1 together, and the cell settles in slot 1 beside the plain
                // one. That gives two slots instead of a grid beyond the limit.
                EXPECT_EQ(cell->GetColumnSpan(), 1) << row.name;
                EXPECT_EQ(cell->GetRowSpan(), 1) << row.name;
                EXPECT_EQ(table.GetSlotCount(), 2u) << row.name;
                EXPECT_EQ(table.GetSlot(1), cell) << row.name;
            }
        }
    }

    // Runs a complete dialog from its record: values go from the data object into the fields, the
    // grid places them, and pressing the button writes the edited text back.
    TEST(KelTableDialog, LaysOutLabelsAndFieldsAndRenders) {
        TwRegisterBaseTypes();
        KelCreatorRegistry::Clear();
        TwRegisterFactories();
        TwHelpIdRegistry::Instance().Clear();
        UiTestScript& script = UiApplication::Instance().Script();
        // Scripting lets the test act in place of a user while the dialog runs. The reset drops
        // handlers that an earlier test may have left.
        script.Enable(true);
        script.Reset();
        auto module = ResourceManager::OpenModule("tidetest");
        ASSERT_NE(module, nullptr);

        // Declared before the dialog, which gets its address and writes to it, so the record has
        // to live longer.
        ContactRecord contact;
        contact.Name = u"Ada Lovelace";
        contact.Location = u"London";
        KelDialog dialog(nullptr, ResourceId(805, kResourceTypeDialog, module.get()), &contact);
        EXPECT_EQ(dialog.GetText(), ZepString(u"Contact"));
        KelControlList& list = dialog.GetControlList();
        const auto path = std::filesystem::path(TIDE_TEST_OUTPUT_DIR) / "table_dialog.png";
        // Removes the picture of an earlier run; otherwise the check for the file at the end could
        // pass without a new one.
        std::filesystem::remove(path);

        // Has to be queued before Execute, which runs it while the dialog is open. The captured
        // locals are still alive then. The lambda must return void, because the ASSERT macros
        // leave it with a plain return.
        script.PushDialogHandler([&](UiDialog& running) {
            KelControl* name = list.FindByName(ZepString(u"Name"));
            KelControl* location = list.FindByName(ZepString(u"Location"));
            KelControl* ok = list.FindByName(ZepString(u"!Ok"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(location, nullptr);
            ASSERT_NE(ok, nullptr);
            UiWindow* nameWindow = name->GetWindow(false);
            UiWindow* locationWindow = location->GetWindow(false);
            EXPECT_EQ(nameWindow->GetText(), ZepString(u"Ada Lovelace"));
            // The fields share one column right of the widest label, one above the other.
            EXPECT_EQ(nameWindow->GetPosPixel().x, locationWindow->GetPosPixel().x);
            EXPECT_EQ(nameWindow->GetSizePixel().width, locationWindow->GetSizePixel().width);
            EXPECT_GT(locationWindow->GetPosPixel().y,
                      nameWindow->GetPosPixel().y + nameWindow->GetSizePixel().height);
            // The button spans both columns and sits at the right edge of the fields.
            UiWindow* okWindow = ok->GetWindow(false);
            EXPECT_EQ(okWindow->GetPosPixel().x + okWindow->GetSizePixel().width,
                      nameWindow->GetPosPixel().x + nameWindow->GetSizePixel().width);
            EXPECT_GT(okWindow->GetPosPixel().y, locationWindow->GetPosPixel().y);
            // Shown before the picture is taken, so that it records the laid out dialog.
            running.Show();
            EXPECT_TRUE(running.SaveImage(path));
            static_cast<UiEdit*>(locationWindow)->SetText(u"Marylebone");
            // Ends the dialog, so the edit above must come first. Execute then returns 1.
            static_cast<UiPushButton*>(okWindow)->Click();
        });
        EXPECT_EQ(dialog.Execute(), 1);
        EXPECT_TRUE(std::filesystem::exists(path));
        // The new text has reached the record, although the handler changed nothing but the
        // field's window.
        EXPECT_EQ(contact.Location, ZepString(u"Marylebone"));
        // Script and registry are shared by the tests of this program, so both are emptied for the
        // next one.
        script.Reset();
        KelCreatorRegistry::Clear();
    }

}  // namespace
}  // namespace tabletest
