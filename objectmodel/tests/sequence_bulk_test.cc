// A list of updates whose every entry was noted as holding nothing but parts of an arena and a
// hold of shared values (TwSequence::HoldInBulk) ends without reading its entries: copies
// taken out of it meanwhile outlive it, and a change, a removal, an entry made otherwise or an
// adapter has it end each entry as usual. Either way every part, chunk and hold goes once (the
// sanitizers' build sees a part let go of twice or a chunk never freed).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "objectmodel/datetypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"
#include "platform/obj/zepany.h"
#include "platform/obj/zepbatcharena.h"
#include "platform/obj/zepobject.h"
#include "platform/obj/zeppropertyset.h"

namespace {

using SequenceBulkTest = testtypes::ObjectModelTest;

DateTime Day(int i) {
    return DateTime{CalDate(1998, 6, 1) + i, ClockTime(9, 0)};
}

std::string Line(const TwPropertySetUpdate& update) {
    std::string out = update.Uid.ToUtf8() + ":";
    for (size_t i = 0; i < update.Values.GetLength(); ++i) {
        const auto& v = update.Values.At<TwPropertyValue>(i);
        out += v.PropertyName.ToUtf8() + "=";
        if (const auto* text = v.Value.As<ZepString>(TwUStringType::Instance()))
            out += text->ToUtf8();
        else if (const auto* when = v.Value.As<DateTime>(TwDateTimeType::Instance()))
            out += std::to_string(when->date.DayNumber());
        out += ";";
    }
    return out;
}

std::string Expected(int i) {
    const std::string day = std::to_string(Day(i).date.DayNumber());
    const std::string next = std::to_string(Day(i + 1).date.DayNumber());
    return "id/" + std::to_string(i) + ":Title=t;StartDate=" + day + ";EndDate=" + next + ";";
}

// Updates made as an answer makes its occurrences: the id, the values' room and the dates'
// pair in one part of four holders, the values after the shared title, each update noted, or
// with `run` the updates noted a run at a time, up to `run` of one chunk in a row (Note).
struct Answer {
    explicit Answer(int count, size_t run = 0) : runLength(run) {
        const ZepString title(u"t");
        TwAddPropertyValue(series, u"Title", TwAny(&title, TwUStringType::Instance()));
        shared.emplace(series, *arena);
        for (int i = 0; i < count; ++i)
            Add(i);
        Note();
    }
    // Notes the updates added and not yet noted.
    void Note() {
        if (pending != 0)
            updates.HoldInBulk(first, pending, pendingChunk, 4, &*shared);
        pending = 0;
    }
    void Add(int i) {
        const TwType* valueClass = TwPropertyValue::StaticClass();
        const ZepString names[] = {ZepString::Permanent(u"StartDate"),
                                   ZepString::Permanent(u"EndDate")};
        const size_t room = TwSequence::ArenaRoomBytesSharing(valueClass, 3, 1);
        {
            const std::u16string id(ZepString::FromUtf8("id/" + std::to_string(i)).View());
            const size_t idBytes = ZepString::InPartSpan(id.size());
            ZepArenaChunk* chunk = nullptr;
            auto* part = static_cast<char*>(
                arena->AllocateSmall(idBytes + room + kTwAnyArenaPairBytes, chunk, 4));
            ZepString uid = ZepString::BuildInPart(
                part, chunk, id.size(), [&](char16_t* units) { id.copy(units, id.size()); });
            auto* update = static_cast<TwPropertySetUpdate*>(updates.Emplace([&](void* place) {
                new (place) TwPropertySetUpdate(std::move(uid), kTwUpdateInsert, series);
            }));
            TwPropertyValue* dates[2] = {nullptr, nullptr};
            size_t d = 0;
            EXPECT_EQ(update->Values.FillInPartSharing(*shared, 3, part + idBytes, chunk,
                                                       [&](void* place) {
                                                           dates[d] = new (place)
                                                               TwPropertyValue(names[d], -1);
                                                           ++d;
                                                           return true;
                                                       }),
                      3u);
            TwAnyPairFromDateTimesInPart(dates[0]->Value, Day(i), dates[1]->Value, Day(i + 1),
                                         part + idBytes + room, chunk, TwDateTimeType::Instance());
            if (runLength == 0) {
                updates.HoldInBulk(updates.GetLength() - 1, 1, chunk, 4, &*shared);
                return;
            }
            const size_t at = updates.GetLength() - 1;
            if (chunk != pendingChunk || first + pending != at || pending == runLength) {
                Note();
                first = at;
                pendingChunk = chunk;
            }
            ++pending;
        }
    }

    size_t runLength = 0;
    size_t first = 0;
    size_t pending = 0;
    ZepArenaChunk* pendingChunk = nullptr;

    std::unique_ptr<ZepBatchArena> arena = std::make_unique<ZepBatchArena>();
    TwSequence series{TwPropertyValue::StaticClass()};
    std::optional<TwSequence::Shared> shared;
    TwSequence updates{TwPropertySetUpdate::StaticClass()};
};

struct CountingAdapter : TwSequenceAdapter {
    void SequenceDestroyed() override {}
};

// What a listener keeps of an answer: copies of an id, of a date and of a whole update.
struct Kept {
    ZepString uid;
    TwAny date;
    std::optional<TwPropertySetUpdate> update;
};

constexpr int kCount = 2000;  // parts over a dozen chunks

TEST_F(SequenceBulkTest, AnAnswerEndsInBulkOnlyWhileNothingReachedItsEntries) {
    struct Row {
        const char* name;
        bool inBulk;
        void (*touch)(Answer&, Kept&);
    };
    const Row rows[] = {
        {"untouched", true, [](Answer&, Kept&) {}},
        {"copies kept", true,
         [](Answer& a, Kept& k) {
             const TwSequence& answer = a.updates;
             k.uid = answer.At<TwPropertySetUpdate>(5).Uid;
             k.date = answer.At<TwPropertySetUpdate>(7).Values.At<TwPropertyValue>(2).Value;
             k.update.emplace(answer.At<TwPropertySetUpdate>(9));
         }},
        {"taken whole and back", true,
         [](Answer& a, Kept&) {
             TwSequence other(TwPropertySetUpdate::StaticClass());
             other.Take(a.updates);
             a.updates.Take(other);
         }},
        {"an entry changed", false,
         [](Answer& a, Kept&) { a.updates.At<TwPropertySetUpdate>(3).Uid = ZepString(u"x"); }},
        {"an entry's date changed", false,
         [](Answer& a, Kept&) {
             const DateTime t = Day(-5);
             a.updates.At<TwPropertySetUpdate>(3).Values.At<TwPropertyValue>(1).Value.SetValue(
                 &t, TwDateTimeType::Instance());
         }},
        {"an entry removed", false, [](Answer& a, Kept&) { a.updates.Remove(4); }},
        {"entries not noted among them", true,
         [](Answer& a, Kept&) {
             static_cast<TwPropertySetUpdate*>(a.updates.InsertNew(a.updates.GetLength()))->Uid =
                 ZepString::FromUtf8(std::string(40, 'u'));
             Answer more(3);
             const TwSequence& other = more.updates;
             a.updates.InsertCopy(a.updates.GetLength(), other.Get(1));
             a.Add(kCount);
             static_cast<TwPropertySetUpdate*>(a.updates.InsertNew(a.updates.GetLength()))->Uid =
                 ZepString::FromUtf8(std::string(30, 'v'));
             a.Note();  // a run noted after an entry made otherwise
         }},
        {"an entry changed, then more noted", true,
         [](Answer& a, Kept&) {
             a.updates.At<TwPropertySetUpdate>(3).Uid = ZepString::FromUtf8(std::string(40, 'x'));
             a.Add(kCount);
             a.Note();
         }},
        {"an entry changed through its platform form", false,
         [](Answer& a, Kept&) {
             const TwSequence& answer = a.updates;
             ZepAny platform;
             TwPropertySetUpdate::StaticClass()->ToPlatformAny(platform,
                                                               &answer.At<TwPropertySetUpdate>(3));
             static_cast<ZepPropertySetFace*>(ZepHeldInterface(platform))
                 ->SetPropertyValue(u"Uid", ZepAny(ZepString::FromUtf8(std::string(40, 'x'))));
         }},
        {"an entry's values changed through their platform form", false,
         [](Answer& a, Kept&) {
             const TwSequence& answer = a.updates;
             const TwSequence& values = answer.At<TwPropertySetUpdate>(4).Values;
             ZepAny platform;
             values.GetElementType()->GetSequenceType()->ToPlatformAny(platform, &values);
             static_cast<ZepIndexedListFace*>(ZepHeldInterface(platform))
                 ->GetPropertySet(1)
                 ->SetPropertyValue(u"PropertyName",
                                    ZepAny(ZepString::FromUtf8(std::string(40, 'n'))));
         }},
        {"an entry inserted before the end", false,
         [](Answer& a, Kept&) { a.updates.InsertNew(0); }},
        {"an adapter linked", false,
         [](Answer&, Kept&) {
             CountingAdapter adapter;
             TwSequence other(TwPropertySetUpdate::StaticClass());
             other.SetAdapterLink(&adapter);
             other.SetAdapterLink(nullptr);
         }},
    };
    for (const Row& row : rows) {
        for (const auto& [onAnotherThread, run] :
             {std::pair<bool, size_t>{false, 0}, {true, 0}, {false, 7}, {true, 1000}}) {
            SCOPED_TRACE(std::string(row.name) + (onAnotherThread ? ", on another thread" : "") +
                         ", noted by " + std::to_string(run));
            Kept kept;
            {
                Answer a(kCount, run);
                EXPECT_TRUE(a.updates.EndsInBulk());
                row.touch(a, kept);
                EXPECT_EQ(a.updates.EndsInBulk(), row.inBulk);
                const TwSequence& answer = a.updates;
                const size_t first = answer.At<TwPropertySetUpdate>(0).Uid.IsEmpty() ? 1 : 0;
                EXPECT_EQ(Line(answer.At<TwPropertySetUpdate>(first)), Expected(0));
                a.arena.reset();  // the answer's parts keep their chunks
                if (onAnotherThread) {
                    std::thread([&a] {
                        a.updates.Clear();
                        ZepBatchArena::FlushReleases();
                    }).join();
                } else {
                    a.updates.Clear();
                }
                EXPECT_TRUE(a.updates.IsEmpty());
                EXPECT_EQ(a.shared->HolderCount(), 1u);  // every list let go of the values
            }
            if (!kept.uid.IsEmpty()) {
                EXPECT_EQ(kept.uid, ZepString(u"id/5"));
                EXPECT_EQ(*kept.date.As<DateTime>(TwDateTimeType::Instance()), Day(8));
                EXPECT_EQ(Line(*kept.update), Expected(9));
            }
        }
    }
    ZepBatchArena::FlushReleases();
}

// An answer noted in bulk goes on as any list once reached for a change: later entries, copies
// and a second answer made after it was emptied.
TEST_F(SequenceBulkTest, AListReachedForAChangeEndsEachEntryAfterwards) {
    Answer a(300);
    TwPropertySetUpdate& first = a.updates.At<TwPropertySetUpdate>(0);
    EXPECT_FALSE(a.updates.EndsInBulk());
    first.Values.Remove(2);
    const TwPropertySetUpdate copy = first;
    EXPECT_EQ(Line(copy),
              "id/0:Title=t;StartDate=" + std::to_string(Day(0).date.DayNumber()) + ";");
    a.updates.Clear();
    EXPECT_EQ(a.shared->HolderCount(), 1u);
    EXPECT_EQ(Line(copy),
              "id/0:Title=t;StartDate=" + std::to_string(Day(0).date.DayNumber()) + ";");
    ZepBatchArena::FlushReleases();
}

}  // namespace
