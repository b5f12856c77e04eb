/*
 * Translates between the stored values, keys and display texts of an item property, choosing the
 * source by the property's name: a data view query, the calendar server list or the descriptor's
 * value table. The list and text functions strip the "!" mark, try the view's cases if there is a
 * view, then the server case; only the label list goes on to the descriptor, while the key
 * functions use nothing else. The forms without a server list obtain one from OptionServers and
 * delegate to the full forms. The category colour functions at the end share only the data view
 * with the rest.
 */
#include "options/propertyvalues.h"

#include <algorithm>

#include "objectmodel/twsequence.h"
#include "options/options.h"
#include "options/propertydescriptors.h"
#include "options/viewoptions.h"
#include "platform/base/resourcemanager.h"

namespace {

// The order matters: an appended category takes the colour at its list index. Reordering affects
// later additions only, because existing entries keep the colour stored in them.
constexpr uint32_t kPalette[] = {
    0xFF0000, 0xFF00FF, 0xFFFF00, 0x00FF00, 0x000080, 0x0000FF, 0x00FFFF, 0x008080,
    0x008000, 0x808000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x800080, 0x800000,
};

const char16_t kTimeZones[] = u"Rights.TimeZones";
const char16_t kResources[] = u"Rights.Resources";

// Drops a single mark, so "!TimeZoneUid" becomes "TimeZoneUid" but "!!X" becomes "!X". The prefix
// test guarantees the one character that substr(1) skips.
ZepString Bare(const ZepString& name) {
    return name.StartsWith(u"!") ? ZepString(name.View().substr(1)) : name;
}

// A prefix test, so a name such as "TimeZoneUid2" counts too; categories and server path below
// need an exact match.
bool IsTimeZone(const ZepString& name) {
    return name.StartsWith(u"TimeZoneUid");
}
bool IsResource(const ZepString& name) {
    return name.StartsWith(u"UserResource");
}
bool IsCategories(const ZepString& name) {
    return name == ZepString(u"Categories");
}
bool IsServerPath(const ZepString& name) {
    return name == ZepString(u"ServerPathUid");
}

void Append(TwSequence& out, const ZepString& text) {
    out.InsertCopy(out.GetLength(), &text);
}

// When several objects match, the first answer wins. An empty result stands for no match, which
// TwGetPropertyValueFromText tests for.
ZepString First(const std::vector<ZepString>& answer) {
    return answer.empty() ? ZepString() : answer.front();
}

// The `wanted` member of the last server entry whose `match` member equals `value`.
ZepString ServerMember(const TwSequence& servers, ZepString TwCalendarServerPath::*match,
                       const ZepString& value, ZepString TwCalendarServerPath::*wanted) {
    // The test comes before the decrement, so three entries are visited as 2, 1, 0 and an empty
    // list is not entered. The member pointers let one loop serve both directions, Uid to Name and
    // Name to Uid.
    for (size_t i = servers.GetLength(); i-- > 0;) {
        const auto& entry = servers.At<TwCalendarServerPath>(i);
        if (entry.*match == value)
            return entry.*wanted;
    }
    return ZepString();
}

// The server entries of the options; the options are reached only when the property is
// "ServerPathUid", the one case that reads the list.
const TwSequence& OptionServers(const ZepString& propertyName) {
    if (IsServerPath(Bare(propertyName)))
        return TwOptions::Get().CalendarServers;
    // The function returns a reference, so the empty list has to outlive the call; a local static
    // does, and is built only when first needed.
    static const TwSequence none(TwCalendarServerPath::StaticClass());
    return none;
}

}  // namespace

void TwGetPropertyValueLabels(TwSequence& out, const TwPropertyValueDataView* view,
                              const ZepString& itemType, const ZepString& propertyName,
                              const TwSequence& calendarServers) {
    out.Clear();
    const ZepString name = Bare(propertyName);
    // Without a view, time zone, resource and category names are not rejected but go on to the
    // descriptor lookup below.
    if (view) {
        if (IsTimeZone(name) || IsResource(name)) {
            const bool zones = IsTimeZone(name);
            // The empty condition field asks for every object of the container.
            for (const ZepString& text :
                 view->QueryField(ZepString(zones ? kTimeZones : kResources), ZepString(),
                                  ZepString(), ZepString(zones ? u"Description" : u"Name")))
                Append(out, text);
            return;
        }
        // Returns even when the user has no categories, so the descriptor table never fills in for
        // them.
        if (IsCategories(name)) {
            for (const ZepString& category : view->UserCategories())
                Append(out, category);
            return;
        }
    }
    if (IsServerPath(name)) {
        for (size_t i = 0; i < calendarServers.GetLength(); ++i)
            Append(out, calendarServers.At<TwCalendarServerPath>(i).Name);
        return;
    }
    // A property without descriptor leaves the list empty, as cleared above.
    if (const TwPropertyDescriptor* d = TwFindPropertyDescriptor(itemType, name))
        d->GetLabels(out);
}

void TwGetPropertyValueLabels(TwSequence& out, const TwPropertyValueDataView* view,
                              const ZepString& itemType, const ZepString& propertyName) {
    TwGetPropertyValueLabels(out, view, itemType, propertyName, OptionServers(propertyName));
}

void TwGetPropertyValueLabel(ZepString& out, const TwPropertyValueDataView*,
                             const ZepString& itemType, const ZepString& propertyName,
                             uint16_t key) {
    const TwPropertyDescriptor* d = TwFindPropertyDescriptor(itemType, propertyName);
    out = d ? d->GetLabel(key) : ZepString(kResourceNotFound);
}

int16_t TwGetPropertyValueKey(const TwPropertyValueDataView*, const ZepString& itemType,
                              const ZepString& propertyName, const ZepString& label) {
    const TwPropertyDescriptor* d = TwFindPropertyDescriptor(itemType, propertyName);
    // The signed result makes room for -1, so a table key has to stay below 32768 to come back as
    // itself.
    return d ? static_cast<int16_t>(d->GetKey(label)) : int16_t{-1};
}

void TwGetPropertyValueText(ZepString& out, const TwPropertyValueDataView* view, const ZepString&,
                            const ZepString& propertyName, const ZepString& stored,
                            const TwSequence& calendarServers) {
    const ZepString name = Bare(propertyName);
    if (view) {
        if (IsTimeZone(name)) {
            out = First(view->QueryField(ZepString(kTimeZones), ZepString(u"Uid"), stored,
                                         ZepString(u"Description")));
            return;
        }
        if (IsCategories(name)) {
            // A category's stored value is also its display text, so it passes through both text
            // functions without a lookup.
            out = stored;
            return;
        }
        if (IsResource(name)) {
            out = First(view->QueryField(ZepString(kResources), ZepString(u"Uid"), stored,
                                         ZepString(u"Name")));
            return;
        }
    }
    // Everything else ends here with an empty text, including properties that have a value table:
    // their keys are turned into text by TwGetPropertyValueLabel.
    out = IsServerPath(name) ? ServerMember(calendarServers, &TwCalendarServerPath::Uid, stored,
                                            &TwCalendarServerPath::Name)
                             : ZepString();
}

void TwGetPropertyValueText(ZepString& out, const TwPropertyValueDataView* view,
                            const ZepString& itemType, const ZepString& propertyName,
                            const ZepString& stored) {
    TwGetPropertyValueText(out, view, itemType, propertyName, stored, OptionServers(propertyName));
}

void TwGetPropertyValueFromText(ZepString& out, const TwPropertyValueDataView* view,
                                const ZepString&, const ZepString& propertyName,
                                const ZepString& display, const TwSequence& calendarServers) {
    const ZepString name = Bare(propertyName);
    if (view) {
        if (IsCategories(name)) {
            out = display;
            return;
        }
        if (IsTimeZone(name) || IsResource(name)) {
            const bool zones = IsTimeZone(name);
            // The reverse of the query in TwGetPropertyValueText: the condition is on the display
            // field and the answer is the Uid.
            const ZepString uid = First(view->QueryField(
                ZepString(zones ? kTimeZones : kResources),
                ZepString(zones ? u"Description" : u"Name"), display, ZepString(u"Uid")));
            // A miss falls through to the last statement, which empties `out`, since these names
            // are not "ServerPathUid".
            if (!uid.IsEmpty()) {
                out = uid;
                return;
            }
        }
    }
    out = IsServerPath(name) ? ServerMember(calendarServers, &TwCalendarServerPath::Name, display,
                                            &TwCalendarServerPath::Uid)
                             : ZepString();
}

void TwGetPropertyValueFromText(ZepString& out, const TwPropertyValueDataView* view,
                                const ZepString& itemType, const ZepString& propertyName,
                                const ZepString& display) {
    TwGetPropertyValueFromText(out, view, itemType, propertyName, display,
                               OptionServers(propertyName));
}

uint32_t TwCategoryPaletteColor(size_t index) {
    // Index 10 also holds 0, so a result of 0 doesn't prove that the index was out of range.
    return index < std::size(kPalette) ? kPalette[index] : 0;
}

void TwUpdateCategoryColors(TwSequence& list, const TwPropertyValueDataView* view) {
    if (!view)
        return;
    const std::vector<ZepString> categories = view->UserCategories();
    auto known = [&](const ZepString& c) {
        return std::find(categories.begin(), categories.end(), c) != categories.end();
    };
    // Runs backwards because Remove moves the later entries down; going forwards would skip the
    // entry after each removed one.
    for (size_t i = list.GetLength(); i-- > 0;)
        if (!known(list.At<TwViewCategoryColorObject>(i).Category))
            list.Remove(i);
    // Missing categories are appended from last to first: with A, B, C and an empty list the
    // result is C with 0xFF0000, B with 0xFF00FF and A with 0xFFFF00. A name that occurs twice is
    // added once, as the search below also sees entries just appended.
    for (size_t c = categories.size(); c-- > 0;) {
        bool carried = false;
        for (size_t i = 0; i < list.GetLength() && !carried; ++i)
            carried = list.At<TwViewCategoryColorObject>(i).Category == categories[c];
        if (carried)
            continue;
        TwViewCategoryColorObject entry;
        entry.Category = categories[c];
        // The length before the insertion is the new entry's index, so from the seventeenth entry
        // on the colour is 0.
        entry.Color = TwCategoryPaletteColor(list.GetLength());
        if (!list.InsertCopy(list.GetLength(), &entry))
            return;  // the list is full
    }
}
