/*
 * Checks how value controls translate between typed values and what their platform windows show:
 * list and combo boxes, date, time and number fields, and an image. The fixture registers the
 * control creators, installs module services and builds controls from numbered records. A test
 * then typically passes a value in with SetValue, changes the platform window as a user would, and
 * reads the result with GetValue. List boxes without entries of their own get labels from the
 * fixture's control list, and the date and time controls reach the rest of a shared value through
 * a map of named values.
 */
#include <gtest/gtest.h>

#include <map>

#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/kelfieldcontrols.h"
#include "dialogkit/kellistboxcontrol.h"
#include "dialogkit/kelmoduleservices.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/kelvalueaccess.h"
#include "dialogkit/twregisterfactories.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"
#include "platform/base/clock.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uilistcontrols.h"
#include "platform/win/uivaluefields.h"

namespace {

// The values of a "Status" property: keys 0, 1, 2 labelled Open, Busy, Done; stored texts
// "o", "b", "d".
class StatusList : public KelControlList {
  public:
    // Any property other than "Status" ends up with an empty list, because the labels are cleared
    // before the name is tested.
    void GetValueLabels(TwSequence& labels, const ZepString& name) const override {
        labels.Clear();
        if (PropertyName(name) != ZepString(u"Status"))
            return;
        for (const char16_t* label : {u"Open", u"Busy", u"Done"}) {
            ZepString s(label);
            // Inserting at the current length appends, so a label's position equals its key. The
            // local string ends with this pass, so the sequence needs its own copy.
            labels.InsertCopy(labels.GetLength(), &s);
        }
    }
    void LabelForKey(ZepString& label, const ZepString&, uint16_t key) const override {
        label = key < 3 ? ZepString(kLabels[key]) : ZepString();
    }
    // Returns -1 for an unknown label, so a caller has to test the sign before using the result as
    // a key.
    int16_t KeyForLabel(const ZepString&, const ZepString& label) const override {
        for (int16_t i = 0; i < 3; ++i) {
            if (label == ZepString(kLabels[i]))
                return i;
        }
        return -1;
    }
    // An unknown stored text leaves the output as it was, and so does the reverse direction below.
    // LabelForKey differs: it clears the label for a key of 3 or more.
    void TextForValue(ZepString& text, const ZepString&, const ZepString& stored) const override {
        for (int i = 0; i < 3; ++i) {
            if (stored == ZepString(kStored[i]))
                text = ZepString(kLabels[i]);
        }
    }
    void ValueForText(ZepString& stored, const ZepString&, const ZepString& text) const override {
        for (int i = 0; i < 3; ++i) {
            if (text == ZepString(kLabels[i]))
                stored = ZepString(kStored[i]);
        }
    }

  private:
    // The index is the key and ties both arrays together: key 2 is "Done" and is stored as "d". A
    // new entry has to be added to both, and to the bounds of the loops above.
    static constexpr const char16_t* kLabels[3] = {u"Open", u"Busy", u"Done"};
    static constexpr const char16_t* kStored[3] = {u"o", u"b", u"d"};
};

struct MapAccess : KelValueAccess {
    // A missing name leaves the caller's value untouched, so a fresh TwAny stays empty. The date
    // test relies on this for its case without a value.
    void GetValue(const ZepString& name, TwAny& value) override {
        if (auto it = values.find(name); it != values.end())
            value = it->second;
    }
    void SetValue(const ZepString& name, const TwAny& value) override { values[name] = value; }
    std::map<ZepString, TwAny> values;
};

// The resource manager is borrowed, not owned; the fixture keeps it alive.
struct Services : KelModuleServices {
    const ResourceManager* Resources() const override { return resources; }
    uint16_t FirstWeekDay() const override { return firstWeekDay; }
    const ResourceManager* resources = nullptr;
    uint16_t firstWeekDay = 7;
};

// These helpers wrap a local by address, so the result must hold its own copy. They also fix the
// type: Text(u"1") and Key(1) are different values to the tests.
TwAny Text(const char16_t* s) {
    ZepString t(s);
    return TwAny(&t, TwUStringType::Instance());
}
TwAny Key(uint16_t n) {
    return TwAny(&n, TwUInt16Type::Instance());
}
TwAny Int(int32_t n) {
    return TwAny(&n, TwInt32Type::Instance());
}
TwAny At(DateTime t) {
    return TwAny(&t, TwDateTimeType::Instance());
}

class KelValueControls : public ::testing::Test {
  protected:
    void SetUp() override {
        TwRegisterBaseTypes();
        KelCreatorRegistry::Clear();
        TwRegisterFactories();
        module = ResourceManager::OpenModule("tidetest");
        ASSERT_NE(module, nullptr);
        services.resources = module.get();
        // Installs a pointer to a fixture member in global state. TearDown has to take it out
        // again before the fixture is destroyed.
        KelSetModuleServices(&services);
    }
    void TearDown() override {
        KelSetModuleServices(nullptr);
        KelCreatorRegistry::Clear();
    }
    // Hands back a control that already has a window inside the host, so the tests can ask for the
    // platform window without creating it. The caller owns the control, which ends before the
    // fixture's list and host do.
    template <class T>
    std::unique_ptr<T> Build(uint16_t number, uint16_t type) {
        auto control = KelCreatorRegistry::Create(nullptr, &list, nullptr,
                                                  ResourceId(number, type, module.get()), true);
        auto* typed = dynamic_cast<T*>(control.get());
        EXPECT_NE(typed, nullptr) << number;
        // Both pointers refer to the same object, so the old owner must let go before the new one
        // takes over, or it would be deleted twice.
        control.release();
        std::unique_ptr<T> result(typed);
        if (result) {
            result->SetOwnerWindow(&host);
            result->GetWindow(true);
        }
        return result;
    }
    // Reads the platform list and not the control, so it shows what a user would see. No selection
    // gives an empty string.
    static ZepString Selected(KelControl& control) {
        auto* list = static_cast<UiListBox*>(control.GetWindow(false));
        uint16_t at = list->GetSelectEntryPos();
        return at == kUiListNoSelection ? ZepString() : list->GetEntry(at);
    }
    // Selects by label, since sorting may move an entry. Without a match the selection stays as it
    // was.
    static void Pick(KelControl& control, const char16_t* text) {
        auto* list = static_cast<UiListBox*>(control.GetWindow(false));
        for (uint16_t i = 0; i < list->GetEntryCount(); ++i) {
            if (list->GetEntry(i) == ZepString(text))
                list->SelectEntryPos(i);
        }
    }

    std::unique_ptr<ResourceManager> module;
    StatusList list;
    Services services;
    UiWindow host{nullptr};
};

// The entries are sorted by label, so "Low" stands at position 1 but has the key "0". The value
// must come from the entry's key and not from its place in the list.
TEST_F(KelValueControls, ListBoxWithRecordEntriesExchangesKeys) {
    auto box = Build<KelListBoxControl>(730, 417);
    ASSERT_TRUE(box);
    auto* platform = static_cast<UiListBox*>(box->GetWindow(false));
    EXPECT_EQ(platform->GetEntry(0), ZepString(u"High")) << "sorted by default";
    EXPECT_EQ(platform->GetEntry(1), ZepString(u"Low"));
    box->SetValue(nullptr, Text(u"1"));
    EXPECT_EQ(Selected(*box), ZepString(u"Normal"));
    box->SetValue(nullptr, Text(u"9"));
    EXPECT_EQ(Selected(*box), ZepString(u"Normal")) << "no match changes nothing";
    Pick(*box, u"Low");
    TwAny value;
    box->GetValue(value, nullptr);
    EXPECT_TRUE(value.Equals(Text(u"0")));

    auto twice = Build<KelListBoxControl>(731, 417);
    EXPECT_FALSE(twice->IsSorted());
    twice->SetValue(nullptr, Text(u"7"));
    EXPECT_EQ(Selected(*twice), ZepString(u"First")) << "the first key in list order wins";
}

TEST_F(KelValueControls, ListBoxWithoutRecordEntriesAsksTheValueListSource) {
    auto keys = Build<KelListBoxControl>(732, 417);
    auto texts = Build<KelListBoxControl>(734, 417);
    ASSERT_TRUE(keys && texts);
    EXPECT_EQ(static_cast<UiListBox*>(keys->GetWindow(false))->GetEntryCount(), 3);
    // Key 2 is shown through the list's label "Done", and picking "Busy" comes back as key 1. The
    // other box does the same with the stored texts instead of numbers.
    keys->SetValue(nullptr, Key(2));
    EXPECT_EQ(Selected(*keys), ZepString(u"Done"));
    Pick(*keys, u"Busy");
    TwAny key;
    keys->GetValue(key, nullptr);
    EXPECT_TRUE(key.Equals(Key(1)));

    texts->SetValue(nullptr, Text(u"d"));
    EXPECT_EQ(Selected(*texts), ZepString(u"Done"));
    TwAny stored;
    texts->GetValue(stored, nullptr);
    EXPECT_TRUE(stored.Equals(Text(u"d")));
}

TEST_F(KelValueControls, DropDownListIsLaidOutLowButOpensTall) {
    auto drop = Build<KelListBoxControl>(733, 417);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->GetPrefSizeCached(1), KelPx(12, 1));
    EXPECT_EQ(drop->GetMaxSizeCached(1), KelPx(12, 1));
    drop->SetPosSize(0, 5, 100);
    drop->SetPosSize(1, 7, KelPx(12, 1));
    // The layout sees a height of 12 units, while the window gets 80, which leaves room for the
    // opened list. Code that places neighbours must use the layout size, not the window's.
    EXPECT_EQ(drop->GetWindow(false)->GetSizePixel(), UiSize(100, KelPx(80, 1)));
    EXPECT_NE(dynamic_cast<UiComboBox*>(drop->GetWindow(false)), nullptr);
    drop->SetValue(nullptr, Key(0));
    TwAny key;
    drop->GetValue(key, nullptr);
    EXPECT_TRUE(key.Equals(Key(0)));
}

TEST_F(KelValueControls, ComboBoxExchangesTheKeyOfItsText) {
    auto combo = Build<KelComboBoxControl>(735, 431);
    ASSERT_TRUE(combo);
    combo->SetValue(nullptr, Text(u"2"));
    EXPECT_EQ(combo->GetWindow(false)->GetText(), ZepString(u"High"));
    combo->GetWindow(false)->SetText(ZepString(u"Low"));
    TwAny value;
    combo->GetValue(value, nullptr);
    EXPECT_TRUE(value.Equals(Text(u"0")));
    // A combo box lets the user type freely. This text has no key, and the control reports that as
    // no value instead of passing the text on.
    combo->GetWindow(false)->SetText(ZepString(u"Typed"));
    TwAny none;
    combo->GetValue(none, nullptr);
    EXPECT_FALSE(none.HasValue()) << "a text that is no label gives the empty value";
}

TEST_F(KelValueControls, DateAndTimeEditTheHalvesOfOneDateTime) {
    // A fixed time makes the last part of the date test repeatable; it is in force while the
    // scoped object lives.
    ManualClock clock(DateTime{CalDate(2026, 3, 10), ClockTime(8, 15)});
    ScopedClock use(clock);
    auto date = Build<KelDateControl>(736, 422);
    auto time = Build<KelTimeControl>(738, 423);
    ASSERT_TRUE(date && time);
    // The services count weekdays from 1 and the field from 0, so 7 becomes 6.
    EXPECT_EQ(static_cast<UiDateField*>(date->GetWindow(false))->GetFirstWeekDay(), 6)
        << "weeks start on the options' first weekday (7: Sunday)";
    MapAccess access;
    access.values[ZepString(u"Start")] = At(DateTime{CalDate(2026, 5, 4), ClockTime(14, 30)});
    date->SetValue(&access, access.values[ZepString(u"Start")]);
    time->SetValue(&access, access.values[ZepString(u"Start")]);
    static_cast<UiDateField*>(date->GetWindow(false))->SetDate(CalDate(2026, 5, 6));
    TwAny stored;
    // The field knows the day alone. The time 14:30 is taken from the value that the access holds
    // under "Start".
    date->GetValue(stored, &access);
    EXPECT_TRUE(stored.Equals(At(DateTime{CalDate(2026, 5, 6), ClockTime(14, 30)})));
    static_cast<UiTimeField*>(time->GetWindow(false))->SetTime(ClockTime(9, 45));
    TwAny later;
    // The day is still the 4th: the date control's result went into a local and was not written to
    // the map, so the time control combines 9:45 with the original value.
    time->GetValue(later, &access);
    EXPECT_TRUE(later.Equals(At(DateTime{CalDate(2026, 5, 4), ClockTime(9, 45)})))
        << "the time control keeps the day";

    MapAccess empty;
    date->SetValue(&empty, TwAny());
    EXPECT_TRUE(static_cast<UiDateField*>(date->GetWindow(false))->IsEmpty());
    TwAny nothing;
    date->GetValue(nothing, &empty);
    EXPECT_FALSE(nothing.HasValue()) << "an empty date field gives the empty value";
    static_cast<UiDateField*>(date->GetWindow(false))->SetDate(CalDate(2026, 6, 1));
    TwAny fresh;
    // The map has no entry to supply a time, so 8:15 comes from the manual clock.
    date->GetValue(fresh, &empty);
    EXPECT_TRUE(fresh.Equals(At(DateTime{CalDate(2026, 6, 1), ClockTime(8, 15)})))
        << "without a value the current time of day";

    // This record exchanges a plain date. There is no second half to keep, so it works without an
    // access object.
    auto day = Build<KelDateControl>(737, 422);
    CalDate d(2026, 7, 1);
    day->SetValue(nullptr, TwAny(&d, TwDateType::Instance()));
    TwAny back;
    day->GetValue(back, nullptr);
    EXPECT_TRUE(back.Equals(TwAny(&d, TwDateType::Instance())));
}

TEST_F(KelValueControls, NumericFieldKeepsToItsLimits) {
    auto count = Build<KelNumericControl>(739, 429);
    auto any = Build<KelNumericControl>(740, 429);
    ASSERT_TRUE(count && any);
    EXPECT_EQ(count->GetMinimum(), -5);
    EXPECT_EQ(count->GetMaximum(), 5);
    // 9 lies above the maximum and comes back as 5, so a value outside the limits does not survive
    // a round trip.
    count->SetValue(nullptr, Int(9));
    TwAny value;
    count->GetValue(value, nullptr);
    EXPECT_TRUE(value.Equals(Int(5)));
    EXPECT_EQ(any->GetMinimum(), INT32_MIN);
    // The smallest number has no positive counterpart in 32 bits, so it shows that the field
    // passes the full range through unchanged.
    any->SetValue(nullptr, Int(INT32_MIN));
    TwAny low;
    any->GetValue(low, nullptr);
    EXPECT_TRUE(low.Equals(Int(INT32_MIN)));
    // A value of another type empties the field. The text is not parsed as 3, and the previous
    // number does not stay.
    any->SetValue(nullptr, Text(u"3"));
    EXPECT_TRUE(static_cast<UiNumericField*>(any->GetWindow(false))->IsEmpty());
}

TEST_F(KelValueControls, FixedImageIsAsLargeAsItsImage) {
    auto image = Build<KelFixedImageControl>(741, 430);
    ASSERT_TRUE(image);
    // Minimum, preferred and maximum agree on both axes, so a layout can neither stretch nor
    // shrink the image. The 8 is compared directly, without converting from logical units.
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_EQ(image->GetMinSizeCached(axis), 8);
        EXPECT_EQ(image->GetPrefSizeCached(axis), 8);
        EXPECT_EQ(image->GetMaxSizeCached(axis), 8);
    }
}

}  // namespace
