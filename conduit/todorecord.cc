/*
 * Converts to-do items to handheld records and back, and keeps the map between PC category names
 * and handheld category numbers usable. PackToDo picks the record's category from the item's names
 * and notes it in CategoryId; UnpackToDo compares that value with the record's category to see
 * whether the to-do was moved on the handheld. Texts go through the same conversion in both
 * directions, so an unchanged text can be recognised even if the handheld holds a shortened form.
 * RepairCategoryMap changes the map and both category lists, and should run before records are
 * converted with that map.
 */
#include "conduit/todorecord.h"

#include <algorithm>
#include <vector>

#include "conduit/conduitdatabase.h"
#include "conduit/dataconversions.h"
#include "conduit/recordbytes.h"
#include "objectmodel/stringtypes.h"
#include "platform/obj/textencoding.h"

namespace {

// Shares a byte with the priority, which has the lower seven bits.
constexpr uint8_t kCompleted = 0x80;
constexpr size_t kMaxDescription = 255;
constexpr size_t kMaxNote = 4096;
constexpr size_t kMaxCategories = 16;

std::vector<ZepString> Names(const ZepString& categories) {
    std::vector<ZepString> names;
    const uint16_t count = TwSplitUString::Count(categories);
    for (uint16_t i = 0; i < count; ++i)
        names.push_back(TwSplitUString::Element(categories, i));
    return names;
}

const TwSyncCategoryMapping& Entry(const TwSequence& map, size_t i) {
    return map.At<TwSyncCategoryMapping>(i);
}

bool MapNames(const TwSequence& map, const ZepString& name) {
    for (size_t i = 0; i < map.GetLength(); ++i)
        if (Entry(map, i).Category == name)
            return true;
    return false;
}

bool HasCategoryIndex(const TwSequence& categories, uint16_t index) {
    for (size_t i = 0; i < categories.GetLength(); ++i)
        if (categories.At<TwSyncHHCategory>(i).Uid == index)
            return true;
    return false;
}

std::string HandheldText(const ZepString& text, size_t max) {
    return ToHandheldLineEnds(text.ToNarrow(kTextEncodingWindows1252), max);
}

ZepString PcText(const std::string& text) {
    return ZepString(ToPcLineEnds(text), kTextEncodingWindows1252);
}

// The handheld's text into `pc`, unless the handheld holds just what it was given of it: a
// text cut to the handheld's length, or with characters the handheld cannot show, stays whole.
void TakeText(ZepString& pc, const std::string& handheld, size_t max) {
    if (HandheldText(pc, max) != handheld)
        pc = PcText(handheld);
}

}  // namespace

// The outer loop runs over the map, so the map's order decides and not the order of names in the
// item. If no name is mapped the result is 0.
uint16_t HandheldCategoryOf(const ZepString& categories, const TwSequence& map) {
    const std::vector<ZepString> names = Names(categories);
    for (size_t i = 0; i < map.GetLength(); ++i)
        for (size_t n = names.size(); n-- > 0;)
            if (Entry(map, i).Category == names[n])
                return Entry(map, i).Uid;
    return 0;
}

// Returns false for a due date the record cannot hold or a text that does not fit. The record's
// size is then still 0, but its category and the item's CategoryId are already set.
bool PackToDo(TwTaskInfo& t, RecordBuffer& record, const TwSequence& map) {
    record.SetSize(0);
    record.SetAttributes(0);
    record.SetRecordId(t.RecId);
    const uint16_t category = HandheldCategoryOf(t.Categories, map);
    record.SetCategory(category);
    t.CategoryId = category;
    // Levels 1 and 3 both become the one private mark; UnpackToDo keeps the PC's level so that the
    // difference is not lost.
    if (t.AccessLevel == 1 || t.AccessLevel == 3)
        record.SetAttributes(kRecordPrivate);
    RecordWriter w(record.Block());
    if (t.DueDate.HasValue()) {
        const CalDate due = *static_cast<const CalDate*>(t.DueDate.Get());
        // The date has seven bits for the year, counted from 1904, so 1904 + 127 = 2031 is the
        // last one.
        if (!due.IsValid() || due.Year() < 1904 || due.Year() > 2031)
            return false;
        w.Put16(PackHandheldDate(due));
    } else {
        w.Put16(kHandheldNoDate);
    }
    w.Put8(
        static_cast<uint8_t>((t.CompletionDate.HasValue() ? kCompleted : 0) | (t.Priority & 0x7F)));
    w.PutText(HandheldText(t.Title, kMaxDescription));
    w.PutText(HandheldText(t.Description, kMaxNote));
    // One check after the last field is enough, because the size is not set before it.
    if (!w.Ok())
        return false;
    record.SetSize(static_cast<uint32_t>(w.Size()));
    return true;
}

// The whole record is read and checked before the item is touched, so a result of false leaves the
// item unchanged.
bool UnpackToDo(const RecordBuffer& record, TwTaskInfo& t, bool isNew, const TwSequence& map) {
    RecordReader r(record.Data());
    const uint16_t due = r.Get16();
    const uint8_t priority = r.Get8();
    const std::string title = r.GetText();
    // The note is always written; a record that ends after the title has an empty one.
    const std::string note = r.Ok() && r.Remaining() == 0 ? std::string() : r.GetText();
    const CalDate dueDay = UnpackHandheldDate(due);
    // The no-date value is let through separately because it need not unpack to a valid day.
    if (!r.Ok() || (due != kHandheldNoDate && !dueDay.IsValid()))
        return false;

    const uint16_t c = record.Category();
    t.RecId = record.RecordId();
    if (isNew) {
        // Backwards, so the last of several names for one category is taken.
        for (size_t i = map.GetLength(); i-- > 0;)
            if (Entry(map, i).Uid == c) {
                t.Categories = Entry(map, i).Category;
                break;
            }
    } else if (t.CategoryId != c && HandheldCategoryOf(t.Categories, map) != c) {
        // Reached if the category differs from the one last synced and the item's names do not
        // lead to it already. Mapped names are dropped, unmapped ones stay: Work, Travel moved to
        // 1 keeps Travel and gains Home.
        std::vector<ZepString> names = Names(t.Categories);
        std::erase_if(names, [&](const ZepString& name) { return MapNames(map, name); });
        // The first name for the category joins. A category without an entry adds none, and the
        // unmapped names remain alone.
        for (size_t i = 0; i < map.GetLength(); ++i)
            if (Entry(map, i).Uid == c) {
                if (std::find(names.begin(), names.end(), Entry(map, i).Category) == names.end())
                    names.push_back(Entry(map, i).Category);
                break;
            }
        std::u16string joined;
        for (const ZepString& name : names) {
            if (!joined.empty())
                joined += u", ";
            joined += name.View();
        }
        t.Categories = ZepString(joined);
    }
    // Has to follow the comparison above, which needs the category of the last run.
    t.CategoryId = c;
    t.Archived = record.Has(kRecordArchived);
    // Level 2 becomes 1 in a private record; another level stays, as the record cannot tell 1 from
    // 3.
    if (record.Has(kRecordPrivate)) {
        if (t.AccessLevel == 2)
            t.AccessLevel = 1;
    } else {
        t.AccessLevel = 2;
    }
    t.DueDate.Set(due == kHandheldNoDate ? nullptr : &dueDay);
    // The record says that the to-do is done but not when, so a date the PC already has is kept
    // and today is used only if there is none.
    if (priority & kCompleted) {
        if (!t.CompletionDate.HasValue()) {
            const CalDate today = CalDate::Today();
            t.CompletionDate.Set(&today);
        }
    } else {
        t.CompletionDate.Set(nullptr);
    }
    t.Priority = priority & 0x7F;
    TakeText(t.Title, title, kMaxDescription);
    TakeText(t.Description, note, kMaxNote);
    return true;
}

void RepairCategoryMap(TwSequence& map, TwSequence& handheldCategories,
                       TwSequence& lastSyncedCategories) {
    // Backwards, so that removing an entry does not move those still to be visited.
    for (size_t i = map.GetLength(); i-- > 0;) {
        const uint16_t index = Entry(map, i).Uid;
        if (HasCategoryIndex(handheldCategories, index))
            continue;
        bool restored = false;
        // A missing category can return only while the handheld has a free place and the last
        // run's list still knows its name.
        if (handheldCategories.GetLength() < kMaxCategories) {
            for (size_t k = 0; k < lastSyncedCategories.GetLength() && !restored; ++k) {
                const auto& last = lastSyncedCategories.At<TwSyncHHCategory>(k);
                if (last.Uid != index)
                    continue;
                auto* again = static_cast<TwSyncHHCategory*>(
                    handheldCategories.InsertNew(handheldCategories.GetLength()));
                again->Category = last.Category;
                again->Uid = last.Uid;
                // The restored category starts with HHUid 0; the old value is not reused.
                again->HHUid = 0;
                restored = true;
            }
        }
        if (!restored)
            map.Remove(i);
    }
    // The next run compares against the repaired list, restored categories included.
    lastSyncedCategories.Assign(handheldCategories);
}
