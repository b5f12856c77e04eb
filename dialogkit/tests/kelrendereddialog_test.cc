// One dialog of the real control classes, run through the modal host and saved as a picture
// (rendered_dialog.png in the test's build folder) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/keldialog.h"
#include "dialogkit/kellistboxcontrol.h"
#include "dialogkit/kelunits.h"
#include "dialogkit/twhelpidregistry.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twrecordclass.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uibuttons.h"
#include "platform/win/uitextcontrols.h"

namespace rendertest {

// The data object behind the dialog, with text, flag, date and number fields, so that one run
// takes several value types through loading and storing.
class EventRecord : public TwObject {
    TW_RECORD_CLASS(EventRecord)
  public:
    // Controls reach a field through the property name registered here, and the type object tells
    // how to read the memory at that offset. A type that does not match the member would read or
    // write the wrong bytes.
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Subject", TW_OFFSET_OF(EventRecord, Subject), TwUStringType::Instance());
        c.AddProperty(u"Private", TW_OFFSET_OF(EventRecord, Private), TwBoolType::Instance());
        c.AddProperty(u"Priority", TW_OFFSET_OF(EventRecord, Priority), TwUStringType::Instance());
        c.AddProperty(u"Start", TW_OFFSET_OF(EventRecord, Start), TwDateTimeType::Instance());
        c.AddProperty(u"Level", TW_OFFSET_OF(EventRecord, Level), TwUInt16Type::Instance());
        c.AddProperty(u"Count", TW_OFFSET_OF(EventRecord, Count), TwInt32Type::Instance());
    }
    ZepString Subject;
    TwBool Private = 0;
    ZepString Priority;
    // The test never edits this value, so it must come back from the controls unchanged.
    DateTime Start{CalDate(2026, 12, 24), ClockTime(18, 30)};
    uint16_t Level = 0;
    int32_t Count = 0;
};

inline TW_DEFINE_RECORD_CLASS(EventRecord, u"DialogTestEventRecord", 1)

    namespace {
    // Stacks its children from top to bottom at their preferred heights, each as wide as the
    // column. Record: the common part, a count, then that many child records.
    class Column : public KelControl {
      public:
        Column(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
               bool read)
            : KelControl(parent, list, owner, WithClass(id, 490)) {
            // Without the read flag the column stays empty and no resource is opened.
            if (!read)
                return;
            // Reads the common part first; the count and the children of this class follow it, and
            // offsets below are relative to that point.
            ReadResource(list, owner, id);
            ResourceReader in(*Resource());
            uint16_t count = in.Word(0);
            size_t offset = 2;
            for (uint16_t i = 0; i < count; ++i) {
                auto nested = in.Nested(offset);
                // A type without a creator gives null and is left out, so there can be fewer
                // children than the count says.
                if (auto child = KelCreateNested(this, list, owner, nested))
                    children.push_back(std::move(child));
                // Advances for skipped children too, or the next one would be read from the middle
                // of a record. With records of 20 and 30 bytes the children start at 2 and 22, and
                // the part ends at 52.
                offset += nested.size();
            }
            // Moves past the count and the children, so that whatever reads on starts behind this
            // class's part. The resource is released only after that, when no reader needs it.
            Resource()->Advance(offset);
            ReleaseResource();
        }
        // Removes the last child first, the reverse of creation; a vector on its own does not
        // promise that order.
        ~Column() override {
            while (!children.empty())
                children.pop_back();
        }
        static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                                  KelActionHandler* owner, const ResourceId& id,
                                                  bool read) {
            return std::make_unique<Column>(parent, list, owner, id, read);
        }
        ZepString GetClassName() const override { return ZepString(u"Column"); }
        uint16_t GetChildCount() const override { return static_cast<uint16_t>(children.size()); }
        KelControl* GetChild(uint16_t i) const override {
            // An index past the end gives null, so callers can probe without checking the count.
            return i < children.size() ? children[i].get() : nullptr;
        }
        int32_t GetPrefSize(int axis) override {
            int32_t size = 0;
            for (auto& c : children) {
                int32_t s = c->GetPrefSizeCached(axis);
                // The width is that of the widest child. The height adds a gap after every child,
                // the last included: heights of 20 and 30 give 24 + 34 = 58. Without children both
                // are 0.
                size = axis == 0 ? std::max(size, s) : size + s + kGap;
            }
            return size;
        }
        // The column cannot shrink below its preferred size, because Arrange never squeezes the
        // rows.
        int32_t GetMinSize(int axis) override { return GetPrefSizeCached(axis); }
        // The column has no window of its own; it only passes the request on.
        void CreateWindows() override {
            for (auto& c : children)
                c->CreateWindows();
        }
        // Called once per axis. Across, each child gets the full size; down, the size is ignored
        // and rows keep their preferred heights. From position 10, heights of 20 and 30 are placed
        // at 10 and 34, and any room left over stays empty below.
        void Arrange(int axis, int32_t position, int32_t size) override {
            int32_t at = position;
            for (auto& c : children) {
                if (axis == 0) {
                    c->SetPosSize(0, position, size);
                } else {
                    int32_t h = c->GetPrefSizeCached(1);
                    c->SetPosSize(1, at, h);
                    at += h + kGap;
                }
            }
        }
        static constexpr int32_t kGap = 4;
        std::vector<std::unique_ptr<KelControl>> children;
    };

    TEST(KelRenderedDialog, RunsLoadsStoresAndRenders) {
        TwRegisterBaseTypes();
        // Starts from an empty registry so that creators left by another test cannot stand in for
        // the real ones. The column is added afterwards under the number its constructor also
        // uses.
        KelCreatorRegistry::Clear();
        TwRegisterFactories();
        KelCreatorRegistry::Register(490, &Column::Create);
        TwHelpIdRegistry::Instance().Clear();
        UiTestScript& script = UiApplication::Instance().Script();
        script.Enable(true);
        script.Reset();
        auto module = ResourceManager::OpenModule("tidetest");
        ASSERT_NE(module, nullptr);

        // Declared before the dialog, which works on it through a pointer, so it outlives the
        // dialog.
        EventRecord event;
        event.Subject = u"Team dinner";
        event.Priority = u"1";
        event.Level = 1;
        event.Count = 12;
        KelDialog dialog(nullptr, ResourceId(780, kResourceTypeDialog, module.get()), &event);
        EXPECT_EQ(dialog.GetText(), ZepString(u"Event"));
        KelControlList& list = dialog.GetControlList();
        const auto path = std::filesystem::path(TIDE_TEST_OUTPUT_DIR) / "rendered_dialog.png";
        // Removes the picture of an earlier run, so that the existence check at the end proves
        // that this run wrote one.
        std::filesystem::remove(path);

        script.PushDialogHandler([&](UiDialog& running) {
            KelControl* subject = list.FindByName(ZepString(u"Subject"));
            // A fatal check inside the handler leaves only the handler; the test body carries on
            // after Execute.
            ASSERT_NE(subject, nullptr);
            EXPECT_EQ(subject->GetWindow(false)->GetText(), ZepString(u"Team dinner"));
            KelControl* priority = list.FindByName(ZepString(u"Priority"));
            // Private starts at 0, so its enable list must already have been applied when the
            // dialog opens, before any click.
            EXPECT_TRUE(priority->GetWindow(false)->IsEnabled()) << "enabled while not private";
            // The margins of the top window: 6 units on the left.
            EXPECT_EQ(subject->GetWindow(false)->GetPosPixel().x,
                      KelLogicToPixel(UiSize(6, 0)).width + KelLogicToPixel(UiSize(6, 0)).width);
            running.Show();
            // Saved before anything is edited, so the picture shows the loaded values, such as
            // "Team dinner".
            EXPECT_TRUE(running.SaveImage(path));
            static_cast<UiEdit*>(subject->GetWindow(false))->SetText(u"Team lunch");
            static_cast<UiCheckBox*>(list.FindByName(ZepString(u"Private"))->GetWindow(false))
                ->Click();
            // The click must update the dependent control at once, without waiting for the dialog
            // to end.
            EXPECT_FALSE(priority->GetWindow(false)->IsEnabled());
            static_cast<UiPushButton*>(list.FindByName(ZepString(u"!Ok"))->GetWindow(false))
                ->Click();
        });
        EXPECT_EQ(dialog.Execute(), 1);
        EXPECT_TRUE(std::filesystem::exists(path));
        // Only the subject and the check box were changed. The remaining values have passed
        // through their controls and back, so these checks catch any loss in conversion, and
        // Priority must be kept although its control was disabled when the values were stored.
        EXPECT_EQ(event.Subject, ZepString(u"Team lunch"));
        EXPECT_EQ(event.Private, 1);
        EXPECT_EQ(event.Priority, ZepString(u"1"));
        EXPECT_EQ(event.Level, 1);
        EXPECT_EQ(event.Count, 12);
        EXPECT_EQ(event.Start.date, CalDate(2026, 12, 24));
        EXPECT_EQ(event.Start.time, ClockTime(18, 30));
        // The script and the registry outlive this test, so both are emptied for whichever test
        // runs next.
        script.Reset();
        KelCreatorRegistry::Clear();
    }

}  // namespace
}  // namespace rendertest
