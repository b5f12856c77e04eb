#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "objectmodel/classstamp.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/propertysetlist.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twany.h"
#include "objectmodel/twgenericclass.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/voidtype.h"
#include "platform/base/memorystream.h"
#include "platform/obj/zepbatcharena.h"
#include "platform/obj/zepsequence.h"

namespace {

using SequenceTest = testtypes::ObjectModelTest;

// A record whose destructor notes its mark and the length of the sequence watched then.
class Witness : public TwObject {
    TW_RECORD_CLASS(Witness)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        c.AddProperty(u"Mark", TW_OFFSET_OF(Witness, Mark), TwInt16Type::Instance());
    }
    ~Witness() override {
        if (watched)
            seen.emplace_back(Mark, watched->GetLength());
    }
    int16_t Mark = 0;
    static inline const TwSequence* watched = nullptr;
    static inline std::vector<std::pair<int16_t, size_t>> seen;
};
TW_DEFINE_RECORD_CLASS(Witness, u"SequenceTestWitness", 0)

TwSequence Int16s(std::initializer_list<int16_t> values) {
    TwSequence s(TwInt16Type::Instance());
    for (int16_t v : values)
        s.InsertCopy(s.GetLength(), &v);
    return s;
}

// A list of texts as its texts joined by commas.
std::string Texts(const TwSequence& s) {
    std::string out;
    for (size_t i = 0; i < s.GetLength(); ++i)
        out += (i ? "," : "") + s.At<ZepString>(i).ToUtf8();
    return out;
}

std::vector<int16_t> Values(const TwSequence& s) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < s.GetLength(); ++i)
        out.push_back(s.At<int16_t>(i));
    return out;
}

TEST_F(SequenceTest, InsertRemoveAndSetLength) {
    TwSequence s = Int16s({1, 2, 3, 4, 5});
    s.SetLength(2);
    EXPECT_EQ(Values(s), (std::vector<int16_t>{1, 2}));
    s.SetLength(5);
    EXPECT_EQ(Values(s), (std::vector<int16_t>{1, 2, 0, 0, 0}));
    s.SetLength(5);
    EXPECT_EQ(s.GetLength(), 5u);

    const int16_t nine = 9;
    s.InsertCopy(0, &nine);
    s.InsertCopy(100, &nine);  // past the end appends
    *static_cast<int16_t*>(s.InsertNew(2)) = 7;
    EXPECT_EQ(Values(s), (std::vector<int16_t>{9, 1, 7, 2, 0, 0, 0, 9}));
    s.Remove(1);
    s.Remove(100);
    EXPECT_EQ(Values(s), (std::vector<int16_t>{9, 7, 2, 0, 0, 0, 9}));
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
}

// Elements live in slots that never move: pointers to an element, and the adapter that
// exposes a record element remotely, stay valid while others are inserted and removed.
TEST_F(SequenceTest, ElementsStayInPlaceWhileOthersComeAndGo) {
    TwSequence s(TwInt32Type::Instance());
    auto* kept = static_cast<int32_t*>(s.InsertNew(0));
    *kept = 7;
    for (int32_t i = 0; i < 1000; ++i) {
        s.InsertCopy(0, &i);
        s.InsertCopy(s.GetLength(), &i);
    }
    for (int i = 0; i < 500; ++i)
        s.Remove(0);
    ASSERT_EQ(s.GetLength(), 1501u);
    EXPECT_EQ(s.Get(500), kept);
    EXPECT_EQ(*kept, 7);

    TwSequence records(TwPropertyValue::StaticClass());
    ZepRef<TwPropertySetList> list = TwPropertySetList::GetAdapter(&records);
    ZepRef<ZepPropertySetFace> first = list->InsertElement(0);
    for (int i = 0; i < 100; ++i)
        list->InsertElement(0);
    first->SetPropertyValue(u"PropertyName", ZepAny(ZepString(u"Title")));
    EXPECT_EQ(static_cast<TwPropertyValue*>(records.Get(100))->PropertyName, ZepString(u"Title"));
    list->RemoveElement(0);
    EXPECT_EQ(first->GetPropertyValue(u"PropertyName"), ZepAny(ZepString(u"Title")));
}

// A full list given room for one entry more, as an insert gives a caller's list its stamp, keeps
// every element where it was and in order, with the new one at its place, for lists of every
// length and element size, sized exactly (by Reserve or whole in an arena); removing and adding
// more afterwards behaves as in any list, and the sanitizers see each element's memory in
// bounds and freed once.
TEST_F(SequenceTest, AFullListGivenOneEntryMoreKeepsItsElements) {
    const struct {
        const char* what;
        size_t length;
        bool arena;
        bool records;  // 32-byte entries, else 8-byte texts
        size_t at;     // where the new one goes (clamped to the end)
    } cases[] = {
        {"one text", 1, false, false, 1},
        {"two texts", 2, false, false, 2},
        {"three texts, first", 3, false, false, 0},
        {"six entries", 6, false, true, 6},
        {"three entries", 3, false, true, 3},
        {"one entry", 1, false, true, 1},
        {"seven entries", 7, false, true, 2},
        {"six entries in an arena", 6, true, true, 6},
        {"one text in an arena", 1, true, false, 1},
    };
    const auto nameOf = [](size_t i) { return ZepString::FromUtf8("n" + std::to_string(i)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZepBatchArena arena;
        TwSequence s(c.records ? static_cast<const TwType*>(TwPropertyValue::StaticClass())
                               : TwUStringType::Instance());
        const auto make = [&](void* place, size_t i) {
            if (c.records)
                new (place) TwPropertyValue(nameOf(i), static_cast<int16_t>(i));
            else
                new (place) ZepString(nameOf(i));
        };
        const auto nameAt = [&](size_t i) {
            return c.records ? static_cast<const TwPropertyValue*>(s.Get(i))->PropertyName
                             : s.At<ZepString>(i);
        };
        if (c.arena) {
            size_t next = 0;
            s.FillIn(c.length, arena, [&](void* place) {
                make(place, next++);
                return true;
            });
        } else {
            s.Reserve(c.length);
            for (size_t i = 0; i < c.length; ++i)
                s.Emplace([&](void* place) { make(place, i); });
        }
        std::vector<const void*> places;
        std::vector<ZepString> expected;
        for (size_t i = 0; i < c.length; ++i) {
            places.push_back(s.Get(i));
            expected.push_back(nameOf(i));
        }
        s.Reserve(c.length + 1);
        const size_t at = std::min(c.at, c.length);
        void* added = c.records ? s.InsertNew(at) : s.InsertCopy(at, &expected[0]);
        ASSERT_NE(added, nullptr);
        if (c.records)
            static_cast<TwPropertyValue*>(added)->PropertyName = nameOf(99);
        else
            *static_cast<ZepString*>(added) = nameOf(99);
        places.insert(places.begin() + static_cast<std::ptrdiff_t>(at), added);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), nameOf(99));
        ASSERT_EQ(s.GetLength(), c.length + 1);
        for (size_t i = 0; i < s.GetLength(); ++i) {
            EXPECT_EQ(s.Get(i), places[i]) << i;
            EXPECT_EQ(nameAt(i), expected[i]) << i;
        }
        // The new one removed and others added: the slot is taken again, then new blocks.
        s.Remove(at);
        for (size_t i = 0; i < 5; ++i)
            s.Emplace([&](void* place) { make(place, 100 + i); });
        for (size_t i = 0; i < c.length; ++i)
            EXPECT_EQ(nameAt(i), nameOf(i)) << i;
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(nameAt(c.length + i), nameOf(100 + i)) << i;
    }
}

// A sequence used as a queue keeps reusing the slots of removed elements.
TEST_F(SequenceTest, AQueueReusesItsSlots) {
    TwSequence s(TwUStringType::Instance());
    std::set<const void*> places;
    const ZepString text(u"entry");
    for (int i = 0; i < 10000; ++i) {
        places.insert(s.InsertCopy(s.GetLength(), &text));
        if (s.GetLength() > 3)
            s.Remove(0);
    }
    EXPECT_LE(places.size(), 8u);
    EXPECT_EQ(s.At<ZepString>(2), text);
}

// Room in a part of an arena: the elements up to its length live in it, more go into blocks of
// the sequence's own, and the part is let go of once, after its last element, wherever the
// elements moved meanwhile (the arena gone first, so the sanitizers see the chunk freed once).
// A sequence that holds storage already lets go of it at once.
TEST_F(SequenceTest, RoomInAPartOfAnArena) {
    auto texts = [](const TwSequence& s) {
        std::vector<std::string> out;
        for (size_t i = 0; i < s.GetLength(); ++i)
            out.push_back(s.At<ZepString>(i).ToUtf8());
        return out;
    };
    const size_t roomBytes = TwSequence::ArenaRoomBytes(TwUStringType::Instance(), 3);
    for (int way = 0; way < 3; ++way) {
        auto arena = std::make_unique<ZepBatchArena>();
        ZepArenaChunk* chunk;
        auto* room = static_cast<unsigned char*>(arena->AllocateSmall(roomBytes, chunk));
        arena.reset();
        TwSequence moved(TwUStringType::Instance());
        {
            TwSequence s(TwUStringType::Instance());
            const char16_t* const made[] = {u"one", u"two", u"three"};
            EXPECT_EQ(s.FillInPart(3, room, chunk,
                                   [&, k = 0](void* place) mutable {
                                       auto* at = static_cast<unsigned char*>(place);
                                       EXPECT_TRUE(at >= room && at < room + roomBytes);
                                       new (place) ZepString(made[k++]);
                                       return true;
                                   }),
                      3u);
            const ZepString four(u"four");
            s.InsertCopy(1, &four);  // past the room
            s.Remove(0);
            EXPECT_EQ(texts(s), (std::vector<std::string>{"four", "two", "three"}));
            if (way == 1)
                moved.Take(s);
            if (way == 2) {
                s.Clear();
                s.InsertCopy(0, &four);
            }
        }
        if (way == 1) {
            EXPECT_EQ(texts(moved), (std::vector<std::string>{"four", "two", "three"}));
        }
    }
    auto arena = std::make_unique<ZepBatchArena>();
    ZepArenaChunk* chunk;
    void* room =
        arena->AllocateSmall(TwSequence::ArenaRoomBytes(TwInt16Type::Instance(), 8), chunk);
    arena.reset();
    TwSequence full = Int16s({1, 2});
    EXPECT_EQ(full.FillInPart(8, room, chunk, [](void*) { return false; }), 0u);
    EXPECT_EQ(Values(full), (std::vector<int16_t>{1, 2}));
}

// Runs of elements made in place (FillInPart in a part of an arena, EmplaceRun in reserved
// slots) hold, in order, exactly those made: up to where `make` stops or throws, past the
// reservation, into a sequence that already holds elements, and up to the length limit. The
// texts and the arena's parts are counted, so the sanitizers catch one lost or dropped twice.
TEST_F(SequenceTest, RunsOfElementsMadeInPlaceHoldWhatWasMade) {
    struct Case {
        const char* what;
        bool fill;      // FillInPart, else EmplaceRun after a Reserve of `room`
        size_t held;    // elements held before the run
        size_t room;    // slots of room or reserved
        size_t asked;   // the run's length
        size_t stopAt;  // make declines here (SIZE_MAX: never)
        bool throws;    // ... by throwing instead
    };
    constexpr size_t kNever = SIZE_MAX;
    const Case cases[] = {
        {"fill whole", true, 0, 6, 6, kNever, false},
        {"fill stopped", true, 0, 6, 6, 2, false},
        {"fill stopped at once", true, 0, 6, 6, 0, false},
        {"fill thrown", true, 0, 6, 6, 3, true},
        {"fill thrown at once", true, 0, 6, 6, 0, true},
        {"fill of none", true, 0, 6, 0, kNever, false},
        {"fill after elements", true, 2, 6, 6, kNever, false},
        {"fill after elements, stopped", true, 2, 6, 6, 4, false},
        {"fill after elements, thrown", true, 2, 6, 6, 1, true},
        {"run whole", false, 0, 6, 6, kNever, false},
        {"run past the reservation", false, 0, 3, 7, kNever, false},
        {"run stopped past it", false, 0, 3, 7, 5, false},
        {"run stopped at the reservation's last slot", false, 0, 3, 7, 2, false},
        {"run thrown", false, 0, 6, 6, 1, true},
        {"run thrown at once", false, 0, 6, 6, 0, true},
        {"run thrown at its last", false, 0, 6, 6, 5, true},
        {"run thrown just past the reservation", false, 0, 3, 7, 3, true},
        {"run after elements", false, 2, 6, 4, kNever, false},
        {"run after elements, thrown", false, 2, 6, 4, 2, true},
        {"run after a removal", false, 3, 6, 3, kNever, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZepBatchArena arena;
        std::vector<std::string> expected;
        {
            TwSequence s(TwUStringType::Instance());
            for (size_t i = 0; i < c.held; ++i) {
                const ZepString v = ZepString::FromUtf8("held " + std::to_string(i));
                s.InsertCopy(s.GetLength(), &v);
                expected.push_back("held " + std::to_string(i));
            }
            if (std::string(c.what) == "run after a removal") {
                s.Remove(1);
                expected.erase(expected.begin() + 1);
            }
            if (!c.fill)
                s.Reserve(s.GetLength() + c.room);
            size_t calls = 0;
            auto make = [&](void* place) {
                const size_t i = calls++;
                if (i == c.stopAt) {
                    if (c.throws)
                        throw std::runtime_error("no more");
                    return false;
                }
                new (place) ZepString(ZepString::FromUtf8("made " + std::to_string(i)));
                return true;
            };
            const size_t made = std::min(c.asked, c.stopAt);
            for (size_t i = 0; i < made; ++i)
                expected.push_back("made " + std::to_string(i));
            size_t answered = made;
            try {
                if (c.fill) {
                    ZepArenaChunk* chunk;
                    void* part = arena.AllocateSmall(
                        TwSequence::ArenaRoomBytes(TwUStringType::Instance(), c.asked), chunk);
                    answered = s.FillInPart(c.asked, part, chunk, make);
                } else {
                    answered = s.EmplaceRun(c.asked, make);
                }
                EXPECT_FALSE(c.throws);
            } catch (const std::runtime_error&) {
                EXPECT_TRUE(c.throws);
            }
            EXPECT_EQ(answered, made);
            std::vector<std::string> got;
            for (size_t i = 0; i < s.GetLength(); ++i)
                got.push_back(s.At<ZepString>(i).ToUtf8());
            EXPECT_EQ(got, expected);
            // What follows a run takes the next slots as usual.
            const ZepString more(u"more");
            s.InsertCopy(s.GetLength(), &more);
            EXPECT_EQ(s.At<ZepString>(s.GetLength() - 1), more);
            s.Remove(0);
        }
    }
    // A run stops at the length limit.
    TwSequence full(TwInt16Type::Instance());
    full.SetLength(TwSequence::kMaxLength - 2);
    full.Reserve(TwSequence::kMaxLength);
    const size_t made = full.EmplaceRun(5, [](void* place) {
        new (place) int16_t(9);
        return true;
    });
    EXPECT_EQ(made, 2u);
    EXPECT_EQ(full.GetLength(), TwSequence::kMaxLength);
}

// Elements made in place as their C++ type (Emplace) are what InsertNew and InsertCopy make,
// share what copies share, are destroyed with the sequence (their adapters told), and a
// failed or refused one leaves the sequence as it was.
TEST_F(SequenceTest, EmplacedRecordsMatchTheGeneralWay) {
    const int16_t seven = 7;
    TwPropertyValue source;
    source.PropertyName = ZepString(u"Title");
    source.PropertyIndex = 3;
    source.Value = TwAny(&seven, TwInt16Type::Instance());
    struct Adapter : TwObjectAdapter {
        void ObjectDestroyed() override { ++gone; }
        int gone = 0;
    } adapter;
    {
        TwSequence general(TwPropertyValue::StaticClass());
        TwSequence emplaced(TwPropertyValue::StaticClass());
        auto copy = [&source](void* place) { new (place) TwPropertyValue(source); };
        auto fresh = [](void* place) { new (place) TwPropertyValue(); };
        for (int round = 0; round < 6; ++round) {
            general.InsertCopy(general.GetLength(), &source);
            general.InsertNew(general.GetLength());
            ASSERT_NE(emplaced.Emplace(copy), nullptr);
            ASSERT_NE(emplaced.Emplace(fresh), nullptr);
            if (round % 2 == 1) {  // freed slots are taken again
                general.Remove(1);
                emplaced.Remove(1);
            }
        }
        ASSERT_EQ(emplaced.GetLength(), 9u);
        EXPECT_TRUE(emplaced.Equals(general));
        EXPECT_EQ(emplaced.At<TwPropertyValue>(8).PropertyIndex, -1);
        EXPECT_EQ(emplaced.At<TwPropertyValue>(8).Value.GetType(), TwVoidType::Instance());
        size_t copies = 0;
        for (size_t i = 0; i < emplaced.GetLength(); ++i)
            copies += emplaced.At<TwPropertyValue>(i).PropertyIndex == 3;
        EXPECT_EQ(source.Value.ShareCount(), 1 + 2 * copies);  // copies share the box

        // A make that throws gives its slot back; the next element takes it.
        EXPECT_THROW(emplaced.Emplace([](void*) { throw std::runtime_error("no"); }),
                     std::runtime_error);
        EXPECT_EQ(emplaced.GetLength(), 9u);
        emplaced.At<TwPropertyValue>(0).SetAdapterLink(&adapter);
        auto* last = static_cast<TwPropertyValue*>(emplaced.Emplace(copy));
        ASSERT_NE(last, nullptr);
        last->SetAdapterLink(&adapter);
        emplaced.Remove(9);
        EXPECT_EQ(adapter.gone, 1);
        EXPECT_EQ(source.Value.ShareCount(), 1 + 2 * copies);
    }
    EXPECT_EQ(adapter.gone, 2);  // the first element, with its sequence
    EXPECT_EQ(source.Value.ShareCount(), 1);

    TwSequence full(TwBoolType::Instance());
    full.SetLength(TwSequence::kMaxLength);
    bool made = false;
    EXPECT_EQ(full.Emplace([&made](void* place) {
        made = true;
        new (place) bool(true);
    }),
              nullptr);
    EXPECT_FALSE(made);
    EXPECT_EQ(full.GetLength(), TwSequence::kMaxLength);
}

// Elements of a record class go the last first, each seeing the sequence without itself, on
// Clear and with the sequence, as one at a time through Remove.
TEST_F(SequenceTest, RecordsAreDestroyedTheLastFirst) {
    using Seen = std::vector<std::pair<int16_t, size_t>>;
    for (int way = 0; way < 3; ++way) {
        Witness::seen.clear();
        {
            TwSequence s(Witness::StaticClass());
            for (int16_t mark = 1; mark <= 4; ++mark)
                static_cast<Witness*>(s.InsertNew(s.GetLength()))->Mark = mark;
            Witness::watched = &s;
            if (way == 0) {
                s.Clear();
                EXPECT_TRUE(s.IsEmpty());
                static_cast<Witness*>(s.InsertNew(0))->Mark = 5;  // usable after
            } else if (way == 1) {
                s.Remove(1);
                EXPECT_EQ(Witness::seen, (Seen{{2, 3}}));
            }
        }
        Witness::watched = nullptr;
        if (way == 0)
            EXPECT_EQ(Witness::seen, (Seen{{4, 3}, {3, 2}, {2, 1}, {1, 0}, {5, 0}}));
        else if (way == 1)
            EXPECT_EQ(Witness::seen, (Seen{{2, 3}, {4, 2}, {3, 1}, {1, 0}}));
        else
            EXPECT_EQ(Witness::seen, (Seen{{4, 3}, {3, 2}, {2, 1}, {1, 0}}));
    }
}

// ClearAs, for holders that know their elements' class, destroys them as Clear does (the last
// first, each seeing the sequence without itself) and lets go of its room in an arena once,
// whether the elements stayed in it or grew past it; the sequence is usable after.
TEST_F(SequenceTest, ClearedAsTheirClass) {
    using Seen = std::vector<std::pair<int16_t, size_t>>;
    for (int16_t count : {0, 2, 4, 9}) {
        Witness::seen.clear();
        {
            TwSequence s(Witness::StaticClass());
            // The arena gone first: the clear lets go of the room's chunk (the sanitizers see it
            // freed once).
            auto arena = std::make_unique<ZepBatchArena>();
            s.ReserveIn(4, *arena);
            arena.reset();
            for (int16_t mark = 1; mark <= count; ++mark)
                static_cast<Witness*>(s.InsertNew(s.GetLength()))->Mark = mark;
            Witness::watched = &s;
            s.ClearAs<Witness>();
            EXPECT_TRUE(s.IsEmpty());
            Seen expected;
            for (int16_t mark = count; mark >= 1; --mark)
                expected.emplace_back(mark, static_cast<size_t>(mark - 1));
            EXPECT_EQ(Witness::seen, expected) << count;
            static_cast<Witness*>(s.InsertNew(0))->Mark = 10;
            EXPECT_EQ(s.GetLength(), 1u);
        }
        Witness::watched = nullptr;
        EXPECT_EQ(Witness::seen.back(), (std::pair<int16_t, size_t>{10, 0}));
    }
}

// An element is ended by its own type's EndInList only: a type derived from one that has it,
// with members of its own, is destroyed whole rather than ended as its base.
TEST(SequenceEndInListTest, OnlyTheTypesOwnEndInListEndsIt) {
    static int endedAsBase = 0;
    static int destroyed = 0;
    struct Base {
        static void EndInList(Base*) noexcept { ++endedAsBase; }
    };
    struct Derived : Base {
        ~Derived() { ++destroyed; }
    };
    static_assert(TwEndsInList<Base> && !TwEndsInList<Derived>);
    static_assert(TwEndsInList<TwPropertyValue> && TwEndsInList<TwPropertySetUpdate>);
    alignas(Derived) unsigned char room[sizeof(Derived)];
    TwEndInList(new (room) Derived());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(endedAsBase, 0);
    TwEndInList(new (room) Base());
    EXPECT_EQ(endedAsBase, 1);
}

TEST_F(SequenceTest, HoldsAtMost65535Elements) {
    TwSequence s(TwBoolType::Instance());
    s.SetLength(70000);
    EXPECT_EQ(s.GetLength(), TwSequence::kMaxLength);
    EXPECT_EQ(s.InsertNew(0), nullptr);
    EXPECT_EQ(s.GetLength(), TwSequence::kMaxLength);
}

// A list sized to one short of the limit and full (by Reserve, or as a copy) takes its last
// element as any other, at the front or the end (the growth left to it is then of one slot),
// and keeps every element.
TEST_F(SequenceTest, AListOneShortOfTheLimitTakesItsLastElement) {
    constexpr size_t kShort = TwSequence::kMaxLength - 1;
    const auto fill = [](TwSequence& s) {
        s.Reserve(kShort);
        for (size_t i = 0; i < kShort; ++i)
            s.Emplace([i](void* place) { new (place) int16_t(static_cast<int16_t>(i)); });
    };
    TwSequence original(TwInt16Type::Instance());
    fill(original);
    const int16_t last = -1;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "at the front" : way == 1 ? "emplaced" : "a copy's, at the end");
        TwSequence s(TwInt16Type::Instance());
        if (way == 2)
            s = original;
        else
            fill(s);
        const size_t at = way == 0 ? 0 : kShort;
        void* added = way == 1 ? s.Emplace([](void* place) { new (place) int16_t(-1); })
                               : s.InsertCopy(at, &last);
        ASSERT_NE(added, nullptr);
        ASSERT_EQ(s.GetLength(), TwSequence::kMaxLength);
        EXPECT_EQ(s.At<int16_t>(at), -1);
        for (size_t i = 0; i < kShort; ++i)
            ASSERT_EQ(s.At<int16_t>(i < at ? i : i + 1), static_cast<int16_t>(i)) << i;
        EXPECT_EQ(s.InsertNew(0), nullptr);
    }
}

// Elements too large for the sequence's 16-bit slot size (a generic record of very many
// members) still take slots of their whole size, in new blocks and freed slots alike.
TEST_F(SequenceTest, ElementsAbove64KBTakeWholeSlots) {
    const testtypes::BigRecord record(u"SequenceTestBig");
    const TwGenericObjectClass& big = record.type;
    ASSERT_GT(big.GetSize(), size_t{UINT16_MAX});
    const auto mark = [&](void* element, double value) { record.Mark(element, value); };
    const auto marked = [&](const TwSequence& s, size_t i) { return record.Marked(s.Get(i)); };
    TwSequence s(&big);
    for (int i = 0; i < 6; ++i)
        mark(s.InsertNew(s.GetLength()), i);
    s.Remove(2);
    mark(s.InsertNew(0), 10);  // into the freed slot
    ASSERT_EQ(s.GetLength(), 6u);
    std::vector<const char*> at;
    for (size_t i = 0; i < s.GetLength(); ++i)
        at.push_back(static_cast<const char*>(s.Get(i)));
    std::sort(at.begin(), at.end());
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(static_cast<size_t>(at[i] - at[i - 1]), big.GetSize());
    const std::vector<double> expected{10, 0, 1, 3, 4, 5};
    TwSequence copy = s;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(marked(s, i), expected[i]);
        EXPECT_EQ(marked(copy, i), expected[i]);
    }
    EXPECT_TRUE(copy.Equals(s));
}

// A sequence's adapter is told once, when the sequence goes, unless it was detached or
// replaced first; copies have none, and an exchange of elements leaves each its own. Sequence
// and record adapters share the process's table of places.
TEST_F(SequenceTest, AdaptersAreToldOnceWhenTheSequenceGoes) {
    struct Adapter : TwSequenceAdapter {
        void SequenceDestroyed() override { ++gone; }
        int gone = 0;
    } first, second, third;
    struct RecordAdapter : TwObjectAdapter {
        void ObjectDestroyed() override { ++gone; }
        int gone = 0;
    } recordAdapter;
    {
        TwSequence a = Int16s({1});
        TwSequence b = Int16s({2, 3});
        TwSequence c(TwInt16Type::Instance());
        auto record = std::make_unique<Witness>();
        EXPECT_FALSE(a.HasAdapterLink());
        a.SetAdapterLink(&first);
        record->SetAdapterLink(&recordAdapter);
        b.SetAdapterLink(&second);
        c.SetAdapterLink(&third);
        c.SetAdapterLink(nullptr);  // detached: never told
        b.SetAdapterLink(&third);   // replaced: only the new one is told
        EXPECT_TRUE(a.HasAdapterLink());
        EXPECT_EQ(a.GetAdapterLink(), &first);
        EXPECT_EQ(b.GetAdapterLink(), &third);
        EXPECT_EQ(c.GetAdapterLink(), nullptr);
        EXPECT_FALSE(c.HasAdapterLink());
        EXPECT_EQ(record->GetAdapterLink(), &recordAdapter);
        const TwSequence copy = a;
        EXPECT_FALSE(copy.HasAdapterLink());
        ASSERT_TRUE(a.Swap(b));
        EXPECT_EQ(Values(a), (std::vector<int16_t>{2, 3}));
        EXPECT_EQ(a.GetAdapterLink(), &first);
        EXPECT_EQ(b.GetAdapterLink(), &third);
        record.reset();
        EXPECT_EQ(recordAdapter.gone, 1);
        c.SetAdapterLink(&second);  // a place given back is used again
        EXPECT_EQ(c.GetAdapterLink(), &second);
        c.SetAdapterLink(nullptr);
        EXPECT_EQ(first.gone + second.gone + third.gone, 0);
    }
    EXPECT_EQ(first.gone, 1);
    EXPECT_EQ(second.gone, 0);
    EXPECT_EQ(third.gone, 1);
    EXPECT_EQ(recordAdapter.gone, 1);
}

TEST_F(SequenceTest, PlainElementsAppendedFromBytes) {
    TwSequence s = Int16s({9});
    const void* first = s.Get(0);
    const int16_t more[] = {1, -2, 300, 4, 5};
    EXPECT_EQ(s.AppendPlain(more, 5), 5u);
    EXPECT_EQ(Values(s), (std::vector<int16_t>{9, 1, -2, 300, 4, 5}));
    EXPECT_EQ(s.Get(0), first);  // the elements there stay in place
    s.Remove(2);
    EXPECT_EQ(s.AppendPlain(more, 1), 1u);  // into the freed slot
    EXPECT_EQ(Values(s), (std::vector<int16_t>{9, 1, 300, 4, 5, 1}));
    const double ratios[] = {0.5, -1.25};
    TwSequence d(TwDoubleType::Instance());
    d.AppendPlain(ratios, 2);
    EXPECT_EQ(d.At<double>(1), -1.25);
    // No further than the length limit.
    TwSequence full(TwBoolType::Instance());
    full.SetLength(TwSequence::kMaxLength - 2);
    const TwBool flags[] = {1, 1, 1, 1};
    EXPECT_EQ(full.AppendPlain(flags, 4), 2u);
    EXPECT_EQ(full.GetLength(), TwSequence::kMaxLength);
    EXPECT_EQ(full.At<TwBool>(TwSequence::kMaxLength - 1), 1);
}

TEST_F(SequenceTest, CopiesAreDeep) {
    TwSequence a = Int16s({1, 2});
    TwSequence b = a;
    b.At<int16_t>(0) = 5;
    EXPECT_EQ(Values(a), (std::vector<int16_t>{1, 2}));
    a = b;
    EXPECT_EQ(Values(a), (std::vector<int16_t>{5, 2}));
}

// A sequence whose room is in a batch's arena behaves as any other: it grows past that room,
// reuses removed slots, is copied deep, moves whole into another sequence, and keeps its
// elements whether the arena or the sequence goes first.
TEST_F(SequenceTest, RoomInABatchArenaBehavesAsAnyOther) {
    const ZepString text(u"entry");
    for (int order = 0; order < 3; ++order) {
        auto arena = std::make_unique<ZepBatchArena>();
        std::vector<TwSequence> lists;
        for (int i = 0; i < 300; ++i) {
            lists.emplace_back(TwUStringType::Instance());
            lists.back().ReserveIn(2, *arena);
            lists.back().InsertCopy(0, &text);
            lists.back().InsertNew(1);
        }
        if (order == 0)
            arena.reset();
        TwSequence& grown = lists[0];
        for (int i = 0; i < 50; ++i)
            grown.InsertCopy(1, &text);  // past the arena's room: blocks of its own
        grown.Remove(0);
        EXPECT_EQ(grown.GetLength(), 51u);
        EXPECT_EQ(grown.At<ZepString>(0), text);

        TwSequence copy = lists[1];
        copy.At<ZepString>(1) = ZepString(u"changed");
        EXPECT_TRUE(lists[1].At<ZepString>(1).IsEmpty());
        TwSequence taken(TwUStringType::Instance());
        taken.Take(lists[2]);  // moved whole, arena room and all
        EXPECT_TRUE(lists[2].IsEmpty());
        lists[2].InsertCopy(0, &text);  // the emptied one starts afresh
        lists[3].Remove(1);
        lists[3].Remove(0);  // the arena room goes with the last element
        lists[3].InsertCopy(0, &text);
        TwSequence reserved(TwUStringType::Instance());
        reserved.InsertCopy(0, &text);
        if (arena) {  // storage already held: reserved as usual, nothing taken of the arena
            reserved.ReserveIn(10, *arena);
        }
        EXPECT_EQ(reserved.GetLength(), 1u);
        if (order == 1)
            arena.reset();
        for (size_t i = 4; i < lists.size(); i += 2)
            lists[i] = TwSequence(TwUStringType::Instance());
        lists.erase(lists.begin() + 10, lists.begin() + 100);
        EXPECT_EQ(taken.At<ZepString>(0), text);
        EXPECT_EQ(copy.At<ZepString>(0), text);
        EXPECT_EQ(lists[3].At<ZepString>(0), text);
        EXPECT_EQ(lists[5].GetLength(), 2u);
        EXPECT_EQ(lists.back().At<ZepString>(0), text);
        lists.clear();
        EXPECT_EQ(taken.GetLength(), 2u);
    }
}

// Lists made whole in an arena's memory (FillIn and ReserveIn with an arena, whose blocks keep
// no links) behave as any other: a removal from the middle, and then reuse of its slot, growth
// past the room, a move, a copy, a clear and a new start, a fill that stops or throws, and a
// reserve into a list that holds storage; whether the arena goes first, halfway or last. The
// texts are counted, so the sanitizers catch one lost or dropped twice.
TEST_F(SequenceTest, ListsFilledInAnArenaBehaveAsAnyOther) {
    auto put = [](TwSequence& s, size_t at, const char* t) {
        const ZepString v = ZepString::FromUtf8(t);
        s.InsertCopy(at, &v);
    };
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        auto arena = std::make_unique<ZepBatchArena>();
        std::vector<TwSequence> lists;
        lists.reserve(200);
        for (int i = 0; i < 200; ++i) {
            lists.emplace_back(TwUStringType::Instance());
            const size_t made = lists.back().FillIn(3, *arena, [k = 0](void* place) mutable {
                new (place) ZepString(ZepString::FromUtf8(std::string(1, char('a' + k++))));
                return true;
            });
            ASSERT_EQ(made, 3u);
        }
        if (order == 0)
            arena.reset();
        lists[0].Remove(1);  // from the middle: its slot is free for the next
        EXPECT_EQ(Texts(lists[0]), "a,c");
        put(lists[0], 1, "x");
        lists[0].Remove(2);
        EXPECT_EQ(Texts(lists[0]), "a,x");
        lists[1].Remove(2);  // the last one: its slot is taken again
        put(lists[1], 2, "d");
        EXPECT_EQ(Texts(lists[1]), "a,b,d");
        for (int i = 0; i < 20; ++i)
            put(lists[2], 1, "g");
        EXPECT_EQ(lists[2].GetLength(), 23u);
        TwSequence taken(TwUStringType::Instance());
        taken.Take(lists[3]);
        EXPECT_TRUE(lists[3].IsEmpty());
        put(lists[3], 0, "n");
        TwSequence copy = lists[4];
        copy.At<ZepString>(0) = ZepString(u"changed");
        EXPECT_EQ(Texts(lists[4]), "a,b,c");
        lists[5].Clear();
        put(lists[5], 0, "m");
        lists[5].SetLength(3);
        EXPECT_EQ(Texts(lists[5]), "m,,");
        if (order == 1)
            arena.reset();
        ZepBatchArena later;
        TwSequence stopped(TwUStringType::Instance());
        EXPECT_EQ(stopped.FillIn(4, later, testtypes::TextsUntil(1, u"s")), 1u);
        put(stopped, 0, "t");
        EXPECT_EQ(Texts(stopped), "t,s");
        TwSequence thrown(TwUStringType::Instance());
        EXPECT_THROW(thrown.FillIn(4, later, testtypes::TextsUntil(2, u"r", true)),
                     std::runtime_error);
        EXPECT_EQ(Texts(thrown), "r,r");
        put(thrown, 2, "q");
        thrown.Remove(0);
        EXPECT_EQ(Texts(thrown), "r,q");
        TwSequence reserved(TwUStringType::Instance());
        reserved.ReserveIn(2, later);
        for (const char* t : {"1", "2", "3"})
            put(reserved, reserved.GetLength(), t);
        reserved.ReserveIn(10, later);  // storage held: reserved as usual
        EXPECT_EQ(Texts(reserved), "1,2,3");
        lists.erase(lists.begin() + 10, lists.begin() + 100);
        EXPECT_EQ(Texts(taken), "a,b,c");
        EXPECT_EQ(Texts(copy), "changed,b,c");
        EXPECT_EQ(Texts(lists[3]), "n");
        EXPECT_EQ(Texts(lists.back()), "a,b,c");
        lists.clear();
        EXPECT_EQ(Texts(taken), "a,b,c");
    }
}

// A list filled whole in an arena keeps its free slots in its own room: removed elements' slots
// are taken again, in any order of removals, inserts, appends, a make that throws and growth
// past the room, before any block is added, and the list answers as a plain model throughout.
TEST_F(SequenceTest, AListFilledInAnArenaTakesItsFreedSlotsAgain) {
    for (const size_t length : {1, 2, 3, 5, 8}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << length << " elements, seed " << seed);
            ZepBatchArena arena;
            TwSequence texts(TwUStringType::Instance());
            TwSequence numbers(TwInt16Type::Instance());
            std::vector<std::string> model;
            std::vector<int16_t> numbersModel;
            int next = 0;
            auto text = [&next] { return ZepString::FromUtf8("t" + std::to_string(next++)); };
            ASSERT_EQ(texts.FillIn(length, arena,
                                   [&](void* place) {
                                       model.push_back(text().ToUtf8());
                                       new (place) ZepString(ZepString::FromUtf8(model.back()));
                                       return true;
                                   }),
                      length);
            ASSERT_EQ(numbers.FillIn(length, arena,
                                     [&](void* place) {
                                         numbersModel.push_back(int16_t(next++));
                                         new (place) int16_t(numbersModel.back());
                                         return true;
                                     }),
                      length);
            std::set<const void*> room;  // the block's slots
            bool inRoom = true;  // until the list is emptied (its block goes) or outgrows it
            for (size_t i = 0; i < length; ++i)
                room.insert(texts.Get(i));
            uint32_t state = seed * 2654435761u;
            auto random = [&state](size_t n) {
                state = state * 1103515245u + 12345u;
                return n == 0 ? 0 : (state >> 8) % n;
            };
            for (int step = 0; step < 60; ++step) {
                const size_t held = model.size();
                switch (random(held < length ? 5 : 3)) {
                    case 0:
                        if (held != 0) {
                            const size_t at = random(held);
                            texts.Remove(at);
                            model.erase(model.begin() + ptrdiff_t(at));
                            inRoom = inRoom && !model.empty();
                            const size_t n = random(numbersModel.size());
                            numbers.Remove(n);
                            if (!numbersModel.empty())
                                numbersModel.erase(numbersModel.begin() + ptrdiff_t(n));
                        }
                        break;
                    case 1: {
                        const size_t at = random(held + 1);
                        const ZepString t = text();
                        const void* made = texts.InsertCopy(at, &t);
                        model.insert(model.begin() + ptrdiff_t(at), t.ToUtf8());
                        if (inRoom && held < length) {
                            EXPECT_EQ(room.count(made), 1u) << "a freed slot taken again";
                        }
                        inRoom = inRoom && held < length;
                        break;
                    }
                    case 2: {
                        const auto v = int16_t(next++);
                        numbers.AppendPlain(&v, 1);
                        numbersModel.push_back(v);
                        break;
                    }
                    default:
                        // A make that throws gives its slot back, and the list is unchanged.
                        EXPECT_THROW(texts.Emplace([](void*) { throw std::runtime_error("no"); }),
                                     std::runtime_error);
                        break;
                }
                ASSERT_EQ(texts.GetLength(), model.size());
                for (size_t i = 0; i < model.size(); ++i)
                    ASSERT_EQ(texts.At<ZepString>(i).ToUtf8(), model[i]) << i;
                ASSERT_EQ(Values(numbers), numbersModel);
            }
            const TwSequence copy = texts;
            texts.Clear();
            ASSERT_EQ(copy.GetLength(), model.size());
        }
    }
}

// A list filled in an arena whose room holds freed slots, or unused ones (a fill that stopped),
// or both, changed every way that takes slots: each of them is taken once (no two elements in
// one slot), growth past the room takes them along into the block added, and the list then
// frees and takes slots again as any other; at the length limit too.
TEST_F(SequenceTest, AnArenaListsFreeSlotsAreTakenOnceByEveryChange) {
    constexpr size_t kMax = TwSequence::kMaxLength;
    struct Case {
        const char* name;
        size_t room;
        size_t made;
        std::vector<size_t> removed;  // places, one after another
    };
    const Case cases[] = {
        {"whole, one removed from the middle", 5, 5, {2}},
        {"whole, the last and the first removed", 5, 5, {4, 0}},
        {"whole, all but one removed", 4, 4, {0, 2, 0}},
        {"stopped short, one removed", 6, 4, {1}},
        {"stopped short, none removed", 4, 2, {}},
        {"stopped at once", 1, 0, {}},
        {"at the limit, three removed", kMax, kMax, {0, 30000, kMax - 3}},
    };
    enum Change { kReserve, kSetLength, kAppendPlain, kAppendPlainInRoom, kInsertFront, kSwap };
    const std::pair<Change, const char*> changes[] = {
        {kReserve, "reserved past the room, then filled"},
        {kSetLength, "lengthened past the room"},
        {kAppendPlain, "appended from bytes past the room"},
        {kAppendPlainInRoom, "appended from bytes up to the room"},
        {kInsertFront, "inserted at the front past the room"},
        {kSwap, "swapped, then filled past the room"},
    };
    for (const Case& c : cases) {
        for (const auto& [change, how] : changes) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << how);
            ZepBatchArena arena;
            TwSequence held(TwInt16Type::Instance());
            std::vector<int16_t> model;
            int next = 0;
            ASSERT_EQ(held.FillIn(c.room, arena,
                                  [&](void* place) {
                                      if (model.size() == c.made)
                                          return false;
                                      model.push_back(int16_t(next++));
                                      new (place) int16_t(model.back());
                                      return true;
                                  }),
                      c.made);
            for (const size_t at : c.removed) {
                held.Remove(at);
                model.erase(model.begin() + ptrdiff_t(at));
            }
            TwSequence other(TwInt16Type::Instance());
            TwSequence& s = change == kSwap ? other : held;
            const size_t target = std::min(c.room + 3, kMax);
            const auto insert = [&](size_t at) {
                const auto v = int16_t(next++);
                if (s.InsertCopy(at, &v))
                    model.insert(model.begin() + ptrdiff_t(std::min(at, model.size())), v);
            };
            switch (change) {
                case kReserve:
                    s.Reserve(target);
                    while (model.size() < target)
                        insert(model.size());
                    break;
                case kSetLength:
                    s.SetLength(target);
                    model.resize(target, 0);
                    break;
                case kAppendPlain:
                case kAppendPlainInRoom: {
                    const size_t count = (change == kAppendPlain ? target : c.room) - model.size();
                    std::vector<int16_t> values(count);
                    for (int16_t& v : values)
                        v = int16_t(next++);
                    ASSERT_EQ(s.AppendPlain(values.data(), count), count);
                    model.insert(model.end(), values.begin(), values.end());
                    break;
                }
                case kInsertFront:
                    while (model.size() < target)
                        insert(0);
                    break;
                case kSwap:
                    ASSERT_TRUE(other.Swap(held));
                    while (model.size() < target)
                        insert(model.size() / 2);
                    break;
            }
            const auto check = [&] {
                ASSERT_EQ(Values(s), model);
                std::set<const void*> slots;
                for (size_t i = 0; i < s.GetLength(); ++i)
                    slots.insert(s.Get(i));
                ASSERT_EQ(slots.size(), model.size()) << "two elements in one slot";
            };
            check();
            // Freed again at the front, the middle and the end, and taken again.
            for (const int place : {0, 1, 2}) {
                if (model.empty())
                    break;
                const size_t at = place == 0 ? 0 : place == 1 ? model.size() / 2 : model.size() - 1;
                s.Remove(at);
                model.erase(model.begin() + ptrdiff_t(at));
            }
            for (const size_t at : {model.size(), size_t{1}, model.size() / 2})
                insert(at);
            check();
            while (!model.empty()) {  // down to empty, the block let go of
                s.Remove(model.size() - 1);
                model.pop_back();
            }
            check();
        }
    }
}

// An entry's parts made in one part of an arena (a text, a list's room and a pair of dates, as
// an answer's occurrences make them) hold it together: let go of in any order, with the arena
// gone first or last, the chunk goes once (the sanitizers see it), and each part holds what it
// was made with. A list that already holds storage lets go of its share at once.
TEST_F(SequenceTest, AnEntrysPartsInOnePartOfAnArena) {
    const DateTime a{CalDate(1998, 12, 5), ClockTime(9, 30)};
    const DateTime b{CalDate(1998, 12, 5), ClockTime(10, 30)};
    const ZepString title(u"daily");
    const size_t textBytes = ZepString::InPartSpan(5);
    const size_t roomBytes = TwSequence::ArenaRoomBytes(TwPropertyValue::StaticClass(), 3);
    auto make = [&](TwPropertyValue** dates) {
        return [&, dates, k = 0](void* place) mutable {
            if (k++ == 0) {
                new (place) TwPropertyValue(ZepString(u"Title"), 1);
                static_cast<TwPropertyValue*>(place)->Value =
                    TwAny(&title, TwUStringType::Instance());
                return true;
            }
            dates[k - 2] = new (place) TwPropertyValue(ZepString(k == 2 ? u"Start" : u"End"), 2);
            return true;
        };
    };
    for (bool arenaFirst : {true, false}) {
        int order[] = {0, 1, 2, 3};  // the text, the list, the start, the end
        do {
            auto arena = std::make_unique<ZepBatchArena>();
            ZepArenaChunk* chunk;
            char* part = static_cast<char*>(
                arena->AllocateSmall(textBytes + roomBytes + kTwAnyArenaPairBytes, chunk, 4));
            std::optional<ZepString> text = ZepString::BuildInPart(
                part, chunk, 5, [](char16_t* units) { std::copy_n(u"entry", 5, units); });
            std::optional<TwSequence> values(std::in_place, TwPropertyValue::StaticClass());
            TwPropertyValue* dates[2] = {};
            ASSERT_EQ(values->FillInPart(3, part + textBytes, chunk, make(dates)), 3u);
            TwAnyPairFromDateTimesInPart(dates[0]->Value, a, dates[1]->Value, b,
                                         part + textBytes + roomBytes, chunk,
                                         TwDateTimeType::Instance());
            std::optional<TwAny> start = dates[0]->Value;
            std::optional<TwAny> end = dates[1]->Value;
            if (arenaFirst)
                arena.reset();
            for (int holder : order) {
                EXPECT_TRUE(!text || *text == u"entry");
                EXPECT_TRUE(!values || (values->GetLength() == 3 &&
                                        *values->At<TwPropertyValue>(0).Value.As<ZepString>(
                                            TwUStringType::Instance()) == title));
                EXPECT_TRUE(!start || *start->As<DateTime>(TwDateTimeType::Instance()) == a);
                EXPECT_TRUE(!end || *end->As<DateTime>(TwDateTimeType::Instance()) == b);
                if (holder == 0)
                    text.reset();
                else if (holder == 1)
                    values.reset();
                else if (holder == 2)
                    start.reset();
                else
                    end.reset();
            }
            arena.reset();
            ZepBatchArena::FlushReleases();
        } while (std::next_permutation(std::begin(order), std::end(order)));
    }
    ZepBatchArena arena;
    ZepArenaChunk* chunk;
    void* room = arena.AllocateSmall(roomBytes, chunk);
    TwSequence held(TwPropertyValue::StaticClass());
    held.SetLength(1);
    TwPropertyValue* dates[2] = {};
    EXPECT_EQ(held.FillInPart(3, room, chunk, make(dates)), 3u);
    EXPECT_EQ(held.GetLength(), 4u);
    EXPECT_EQ(held.At<TwPropertyValue>(3).PropertyName, u"End");
}

// Lists filled in a part of an arena that also holds a text (FillInPart), near the start of
// their chunk, at the far end of a part of its own or beyond a block's reach of the chunk (in
// storage of their own): each behaves as any other list and lets go of its share of the part
// apart from the text, whichever goes first; a list that already holds storage lets go of its
// share at once.
TEST_F(SequenceTest, ListsFilledInAPartBesideATextBehaveAsAnyOther) {
    const size_t room = TwSequence::ArenaRoomBytes(TwUStringType::Instance(), 3);
    for (const size_t before : {size_t{0}, size_t{40}, size_t{30000}, size_t{70000}}) {
        for (int order = 0; order < 3; ++order) {
            SCOPED_TRACE(std::to_string(before) + " bytes before, order " + std::to_string(order));
            auto arena = std::make_unique<ZepBatchArena>();
            ZepArenaChunk* chunk;
            auto* part = static_cast<char*>(arena->AllocateSmall(before + room, chunk, 2));
            ZepString text;
            if (before != 0) {
                text = ZepString::BuildInPart(part, chunk, 3, [](char16_t* units) {
                    std::u16string_view(u"uid").copy(units, 3);
                });
            } else {
                ZepBatchArena::ReleasePart(chunk);  // no text: the list is the only holder
            }
            auto list = std::make_unique<TwSequence>(TwUStringType::Instance());
            const size_t made =
                list->FillInPart(3, part + before, chunk, [k = 0](void* place) mutable {
                    new (place) ZepString(ZepString::FromUtf8(std::string(1, char('a' + k++))));
                    return true;
                });
            ASSERT_EQ(made, 3u);
            if (order == 0)
                arena.reset();
            if (order == 1)
                text = ZepString();
            list->Remove(1);
            list->InsertCopy(1, &list->At<ZepString>(0));
            EXPECT_EQ(Texts(*list), "a,a,c");
            TwSequence copy = *list;
            for (int i = 0; i < 10; ++i)
                copy.InsertCopy(0, &list->At<ZepString>(2));
            EXPECT_EQ(Texts(copy).size(), 25u);
            if (order == 2)
                std::thread([&] { list.reset(); }).join();
            if (before != 0 && order != 1) {
                EXPECT_EQ(text.ToUtf8(), "uid");
            }
            list.reset();
            arena.reset();
            EXPECT_EQ(Texts(copy).substr(18), "c,a,a,c");
        }
    }
    // Storage already held: reserved as usual, the part's share of the list let go of at once.
    ZepBatchArena arena;
    ZepArenaChunk* chunk;
    void* part = arena.AllocateSmall(room, chunk);
    TwSequence held(TwUStringType::Instance());
    const ZepString h(u"h");
    held.InsertCopy(0, &h);
    EXPECT_EQ(held.FillInPart(3, part, chunk,
                              [](void* place) {
                                  new (place) ZepString(u"f");
                                  return true;
                              }),
              3u);
    EXPECT_EQ(Texts(held), "h,f,f,f");
}

TEST_F(SequenceTest, EqualsComparesLengthFirst) {
    testtypes::Int32Like counted(u"SequenceTestCounted");
    TwSequence a(&counted), b(&counted);
    EXPECT_TRUE(a.Equals(b));  // two empty sequences
    a.SetLength(3);
    b.SetLength(2);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_EQ(counted.equalsCalls, 0);
    b.SetLength(3);
    EXPECT_TRUE(a.Equals(b));
    *static_cast<int32_t*>(a.Get(2)) = 1;
    counted.equalsCalls = 0;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_EQ(counted.equalsCalls, 1);  // from the last element
}

TEST_F(SequenceTest, KeyText) {
    testtypes::KeyedRecord participant(u"SequenceTestParticipant");
    struct Row {
        const char* name;
        std::vector<const char16_t*> keys;
        const char16_t* text;
    } rows[] = {
        {"names", {u"Ann", u"Bob", u"Cy"}, u"Ann, Bob, Cy"},
        {"empty first", {u"", u"Bob"}, u"Bob"},
        {"empty later", {u"Ann", u"", u"Cy"}, u"Ann, , Cy"},
        {"none", {}, u""},
    };
    auto* seqType = static_cast<TwSequenceType*>(participant.GetSequenceType());
    for (const Row& r : rows) {
        TwSequence s(&participant);
        for (const char16_t* k : r.keys) {
            const ZepString key(k);
            s.InsertCopy(s.GetLength(), &key);
        }
        EXPECT_EQ(seqType->GetKeyText(s), ZepString(r.text)) << r.name;
    }
    auto* int16s = static_cast<TwSequenceType*>(TwInt16Type::Instance()->GetSequenceType());
    EXPECT_EQ(int16s->GetKeyText(Int16s({1, 2})), ZepString());
}

TEST_F(SequenceTest, AppendAsAny) {
    const TwSequence values = Int16s({1, 2, 3});
    TwType* seqType = TwInt16Type::Instance()->GetSequenceType();

    TwSequence expanded(TwAnyType::Instance());
    seqType->AppendAsAny(expanded, &values, true);
    ASSERT_EQ(expanded.GetLength(), 3u);
    EXPECT_EQ(*expanded.At<TwAny>(0).As<int16_t>(TwInt16Type::Instance()), 3);  // last first
    EXPECT_EQ(*expanded.At<TwAny>(2).As<int16_t>(TwInt16Type::Instance()), 1);

    TwSequence whole(TwAnyType::Instance());
    seqType->AppendAsAny(whole, &values, false);
    ASSERT_EQ(whole.GetLength(), 1u);
    EXPECT_EQ(*whole.At<TwAny>(0).As<ZepString>(TwUStringType::Instance()), ZepString());

    const ZepString list(u" a , b,c");
    TwSequence parts(TwAnyType::Instance());
    TwSplitUStringType::Instance()->AppendAsAny(parts, &list, true);
    ASSERT_EQ(parts.GetLength(), 3u);
    EXPECT_EQ(*parts.At<TwAny>(0).As<ZepString>(TwUStringType::Instance()), ZepString(u"c"));
    EXPECT_EQ(*parts.At<TwAny>(2).As<ZepString>(TwUStringType::Instance()), ZepString(u"a"));

    TwSequence one(TwAnyType::Instance());
    const ZepString empty;
    TwSplitUStringType::Instance()->AppendAsAny(one, &empty, true);
    ASSERT_EQ(one.GetLength(), 1u);
    EXPECT_EQ(one.At<TwAny>(0).GetType(), TwUStringType::Instance());
    TwSplitUStringType::Instance()->AppendAsAny(one, &list, false);
    EXPECT_EQ(one.At<TwAny>(1).GetType(), TwSplitUStringType::Instance());

    TwOptional absent(TwDateType::Instance());
    TwSequence fromOptional(TwAnyType::Instance());
    TwDateType::Instance()->GetOptionalType()->AppendAsAny(fromOptional, &absent, true);
    ASSERT_EQ(fromOptional.GetLength(), 1u);
    EXPECT_FALSE(fromOptional.At<TwAny>(0).HasValue());
}

TEST_F(SequenceTest, PlatformSequences) {
    const TwSequence values = Int16s({4, 5});
    TwType* seqType = TwInt16Type::Instance()->GetSequenceType();
    ZepAny platform;
    seqType->ToPlatformAny(platform, &values);
    ASSERT_EQ(&platform.Type(), &ZepTypeInfo::ForInt16().SequenceType());
    const auto& ps = *static_cast<const ZepSequence*>(platform.Data());
    ASSERT_EQ(ps.Length(), 2u);
    EXPECT_EQ(ps.At<int16_t>(1), 5);
    TwAny back;
    seqType->FromPlatformAny(back, platform);
    ASSERT_EQ(back.GetType(), seqType);
    EXPECT_TRUE(static_cast<const TwSequence*>(back.GetValue())->Equals(values));
}

TEST_F(SequenceTest, OptionalsCompareByPresenceThenElement) {
    TwOptional a(TwDateType::Instance()), b(TwDateType::Instance());
    EXPECT_TRUE(a.Equals(b));
    const CalDate d(2000, 1, 1), e(2000, 1, 2);
    a.Set(&d);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(b.Equals(a));
    b.Set(&e);
    EXPECT_FALSE(a.Equals(b));
    b.Set(&d);
    EXPECT_TRUE(a.Equals(b));
    TwOptional c = a;
    a.Set(nullptr);
    EXPECT_FALSE(a.HasValue());
    EXPECT_TRUE(c.HasValue());
    TwType* optType = TwDateType::Instance()->GetOptionalType();
    optType->Copy(&c, &a);
    EXPECT_TRUE(optType->Equals(&a, &c));
    TwOptional none(TwDateType::Instance());
    optType->Copy(&none, &a);
    EXPECT_FALSE(a.HasValue());
}

// Small elements live inside the optional and larger ones on their own: both copy, assign and
// read back from the stream alike, into an absent optional and into a present one.
TEST_F(SequenceTest, OptionalsOfSmallAndLargeElementsAlike) {
    const CalDate day(2001, 2, 3);
    const ZepString text(u"a text longer than the optional itself");
    const TwSequence days = Int16s({4, 5, 6});
    const struct Row {
        const char* name;
        const TwType* type;
        const void* value;
    } rows[] = {
        {"date", TwDateType::Instance(), &day},
        {"text", TwUStringType::Instance(), &text},
        {"sequence", TwInt16Type::Instance()->GetSequenceType(), &days},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TwType* optType = r.type->GetOptionalType();
        TwOptional a(r.type);
        a.Set(r.value);
        TwOptional copy = a;
        ASSERT_TRUE(copy.HasValue());
        EXPECT_NE(copy.Get(), a.Get());
        EXPECT_TRUE(r.type->Equals(copy.Get(), r.value));
        a.Set(nullptr);
        copy = a;
        EXPECT_FALSE(copy.HasValue());

        TwOptional present(r.type);
        present.Set(r.value);
        MemoryStream out;
        out.SetVersion(kTwStreamVersion);
        optType->Write(&present, out);
        for (TwOptional* into : {&a, &present}) {
            MemoryStream in(out.Bytes());
            in.SetVersion(kTwStreamVersion);
            optType->Read(into, in);
            EXPECT_TRUE(in.IsOk());
            ASSERT_TRUE(into->HasValue());
            EXPECT_TRUE(r.type->Equals(into->Get(), r.value));
        }
    }
}

}  // namespace
