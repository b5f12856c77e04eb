// Lists whose first elements are shared with other lists (TwSequence::Shared): every change of
// one list, of any kind, leaves the others and the shared elements as they were, and every
// order of letting go frees each element and each part of the arena once (the sanitizers'
// build sees it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/propertysetlist.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/tests/testtypes.h"
#include "objectmodel/twgenericclass.h"
#include "objectmodel/twsequence.h"
#include "platform/obj/zepbatcharena.h"

namespace {

using SequenceSharingTest = testtypes::ObjectModelTest;

const TwType* TextType() {
    return TwUStringType::Instance();
}

std::string Texts(const TwSequence& s) {
    std::string out;
    for (size_t i = 0; i < s.GetLength(); ++i)
        out += (i ? "," : "") + s.At<ZepString>(i).ToUtf8();
    return out;
}

TwAny TextValue(const char* text) {
    const ZepString value = ZepString::FromUtf8(text);
    return TwAny(&value, TwUStringType::Instance());
}

TwSequence TextList(std::initializer_list<const char*> texts) {
    TwSequence s(TextType());
    for (const char* t : texts) {
        const ZepString text = ZepString::FromUtf8(t);
        s.InsertCopy(s.GetLength(), &text);
    }
    return s;
}

// Makes texts `prefix` + 0, 1, ... one after another.
auto MakeTexts(std::string prefix) {
    return [prefix = std::move(prefix), k = 0](void* place) mutable {
        new (place) ZepString(ZepString::FromUtf8(prefix + std::to_string(k++)));
        return true;
    };
}

// Lists that share their first elements "a" and "b", list i then holding "i0" and "i1" of its
// own, made in parts of one arena as an answer makes its entries.
struct Family {
    explicit Family(size_t count, const TwType* type = TextType()) {
        const TwSequence firsts = TextList({"a", "b"});
        shared.emplace(firsts, *arena);
        const size_t room = TwSequence::ArenaRoomBytesSharing(type, 4, 2);
        for (size_t i = 0; i < count; ++i) {
            ZepArenaChunk* chunk = nullptr;
            void* part = arena->AllocateSmall(room, chunk);
            lists.push_back(std::make_unique<TwSequence>(type));
            EXPECT_EQ(lists.back()->FillInPartSharing(*shared, 4, part, chunk,
                                                      MakeTexts(std::to_string(i))),
                      4u);
        }
    }
    std::string Expected(size_t i) const {
        return "a,b," + std::to_string(i) + "0," + std::to_string(i) + "1";
    }

    std::unique_ptr<ZepBatchArena> arena = std::make_unique<ZepBatchArena>();
    std::optional<TwSequence::Shared> shared;
    std::vector<std::unique_ptr<TwSequence>> lists;
};

TEST_F(SequenceSharingTest, ListsPointAtTheSharedElements) {
    Family f(3);
    for (size_t i = 0; i < 3; ++i) {
        const TwSequence& list = *f.lists[i];
        EXPECT_EQ(Texts(list), f.Expected(i));
        EXPECT_EQ(list.GetSharedLength(), 2u);
        EXPECT_EQ(list.Get(0), f.shared->Get(0));
        EXPECT_EQ(list.Elements()[1], f.shared->Get(1));
    }
    EXPECT_EQ(f.shared->HolderCount(), 4u);
    // Reads share on: comparing, and a copy, which holds copies of its own.
    EXPECT_TRUE(f.lists[0]->Equals(TextList({"a", "b", "00", "01"})));
    const TwSequence copy = *f.lists[1];
    EXPECT_EQ(copy.GetSharedLength(), 0u);
    EXPECT_NE(copy.Get(0), f.shared->Get(0));
    EXPECT_EQ(Texts(copy), f.Expected(1));
    EXPECT_EQ(f.lists[1]->GetSharedLength(), 2u);
    // Too short a list for the shared elements, and one that already holds storage, hold
    // copies, letting go of their part of the arena at once.
    ZepArenaChunk* chunk = nullptr;
    void* part = f.arena->AllocateSmall(TwSequence::ArenaRoomBytes(TextType(), 4), chunk, 2);
    TwSequence tooShort(TextType());
    EXPECT_EQ(tooShort.FillInPartSharing(*f.shared, 1, part, chunk, MakeTexts("s")), 1u);
    EXPECT_EQ(Texts(tooShort), "a");
    TwSequence held = TextList({"h"});
    EXPECT_EQ(held.FillInPartSharing(*f.shared, 3, part, chunk, MakeTexts("h")), 4u);
    EXPECT_EQ(Texts(held), "h,a,b,h0");
    EXPECT_EQ(tooShort.GetSharedLength() + held.GetSharedLength(), 0u);
    EXPECT_EQ(f.shared->HolderCount(), 4u);
}

// Every change, made to one list of a family and to a copy of it that owns its elements alike:
// both end the same, the list then owns all its elements, and the other lists and the shared
// elements are as they were.
TEST_F(SequenceSharingTest, AChangeOfOneListLeavesTheOthers) {
    const ZepString z(u"z");
    struct Row {
        const char* name;
        std::function<void(TwSequence&)> change;
    };
    const Row rows[] = {
        {"set through Get", [](TwSequence& s) { *static_cast<ZepString*>(s.Get(0)) = u"g"; }},
        {"set through At", [](TwSequence& s) { s.At<ZepString>(1) = u"t"; }},
        {"set an own one", [](TwSequence& s) { s.At<ZepString>(3) = u"o"; }},
        {"insert first", [&](TwSequence& s) { s.InsertCopy(0, &z); }},
        {"insert between", [&](TwSequence& s) { s.InsertCopy(2, &z); }},
        {"append new", [](TwSequence& s) { s.InsertNew(s.GetLength()); }},
        {"emplace", [](TwSequence& s) { s.Emplace([](void* p) { new (p) ZepString(u"e"); }); }},
        {"emplace a run", [](TwSequence& s) { s.EmplaceRun(3, MakeTexts("r")); }},
        {"remove a shared one", [](TwSequence& s) { s.Remove(0); }},
        {"remove an own one", [](TwSequence& s) { s.Remove(3); }},
        {"clear", [](TwSequence& s) { s.Clear(); }},
        {"clear then fill",
         [](TwSequence& s) {
             s.Clear();
             s.InsertNew(0);
         }},
        {"shorten", [](TwSequence& s) { s.SetLength(1); }},
        {"lengthen", [](TwSequence& s) { s.SetLength(7); }},
        {"reserve", [](TwSequence& s) { s.Reserve(100); }},
        {"assign",
         [](TwSequence& s) {
             s.Assign(TextList({"n", "m"}));
         }},
        {"assignment", [](TwSequence& s) { s = TextList({"q"}); }},
        {"take",
         [](TwSequence& s) {
             TwSequence other = TextList({"k"});
             s.Take(other);
         }},
        {"append taking",
         [](TwSequence& s) {
             TwSequence other = TextList({"p", "w"});
             s.AppendTaking(other);
         }},
        {"fill in an arena",
         [](TwSequence& s) {
             ZepBatchArena arena;
             s.FillIn(2, arena, MakeTexts("f"));
         }},
        {"reserve in an arena",
         [](TwSequence& s) {
             ZepBatchArena arena;
             s.ReserveIn(9, arena);
             s.InsertNew(1);
         }},
        {"grow past many blocks",
         [&](TwSequence& s) {
             for (int i = 0; i < 40; ++i)
                 s.InsertCopy(static_cast<size_t>(i % 5), &z);
             for (int i = 0; i < 20; ++i)
                 s.Remove(static_cast<size_t>(i % 7));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Family f(3);
        TwSequence expected = *f.lists[1];
        row.change(expected);
        row.change(*f.lists[1]);
        EXPECT_EQ(Texts(*f.lists[1]), Texts(expected));
        EXPECT_EQ(f.lists[1]->GetSharedLength(), 0u);
        for (size_t i : {0u, 2u}) {
            EXPECT_EQ(Texts(*f.lists[i]), f.Expected(i));
            EXPECT_EQ(f.lists[i]->GetSharedLength(), 2u);
        }
        EXPECT_EQ(*static_cast<const ZepString*>(f.shared->Get(0)), u"a");
        EXPECT_EQ(f.shared->HolderCount(), 3u);
        // The changed list goes on as any other.
        f.lists[1]->InsertCopy(1, &z);
        f.lists[1]->Remove(0);
        expected.InsertCopy(1, &z);
        expected.Remove(0);
        EXPECT_EQ(Texts(*f.lists[1]), Texts(expected));
    }
}

// A swap hands the sharing on with the elements, either way and between two sharing lists.
TEST_F(SequenceSharingTest, ASwapCarriesTheSharing) {
    Family f(2);
    TwSequence own = TextList({"o"});
    ASSERT_TRUE(f.lists[0]->Swap(own));
    EXPECT_EQ(Texts(own), f.Expected(0));
    EXPECT_EQ(own.GetSharedLength(), 2u);
    EXPECT_EQ(Texts(*f.lists[0]), "o");
    EXPECT_EQ(f.lists[0]->GetSharedLength(), 0u);
    ASSERT_TRUE(f.lists[1]->Swap(own));
    EXPECT_EQ(Texts(*f.lists[1]), f.Expected(0));
    EXPECT_EQ(Texts(own), f.Expected(1));
    TwSequence other(TwInt32Type::Instance());
    EXPECT_FALSE(own.Swap(other));
    f.lists.clear();
    EXPECT_EQ(f.shared->HolderCount(), 2u);
    own.At<ZepString>(0) = u"c";
    EXPECT_EQ(Texts(own), "c,b,10,11");
    EXPECT_EQ(f.shared->HolderCount(), 1u);
}

// The lists, the shared elements' handle and the arena let go in every order: each list holds
// what it held until it goes (the sanitizers see every element and part freed once).
TEST_F(SequenceSharingTest, EveryOrderOfLettingGo) {
    int order[] = {0, 1, 2, 3, 4};  // three lists, the handle, the arena
    do {
        Family f(3);
        f.lists[2]->At<ZepString>(2) = u"changed";  // one list of copies of its own
        for (int holder : order) {
            for (size_t i = 0; i < 2; ++i) {
                if (f.lists[i]) {
                    EXPECT_EQ(Texts(*f.lists[i]), f.Expected(i));
                }
            }
            if (f.lists[2]) {
                EXPECT_EQ(Texts(*f.lists[2]), "a,b,changed,21");
            }
            if (holder < 3)
                f.lists[static_cast<size_t>(holder)].reset();
            else if (holder == 3)
                f.shared.reset();
            else
                f.arena.reset();
        }
        ZepBatchArena::FlushReleases();
    } while (std::next_permutation(std::begin(order), std::end(order)));
}

// Texts whose copies throw while `failing` is set.
class ThrowingText : public testtypes::KeyedRecord {
  public:
    ThrowingText() : KeyedRecord(u"SequenceSharingTestThrowing") {}
    void Copy(const void* s, void* d) const override {
        if (failing && --failing == 0)
            throw std::runtime_error("copy");
        KeyedRecord::Copy(s, d);
    }
    mutable int failing = 0;  // the copy that throws, counting down
};

// A throw half way leaves each list whole: while a sharing list makes its copies (it shares on,
// unchanged), while a list is filled (it holds what was made), while the shared elements are
// made (nothing is left).
TEST_F(SequenceSharingTest, AThrowHalfWayLeavesEachListWhole) {
    ThrowingText type;
    auto arena = std::make_unique<ZepBatchArena>();
    const TwSequence firsts = TextList({"a", "b"});
    TwSequence typed(&type);
    for (size_t i = 0; i < firsts.GetLength(); ++i)
        typed.InsertCopy(i, firsts.Get(i));
    type.failing = 2;
    EXPECT_THROW({ TwSequence::Shared failed(typed, *arena); }, std::runtime_error);
    TwSequence::Shared shared(typed, *arena);
    const size_t room = TwSequence::ArenaRoomBytesSharing(&type, 4, 2);
    std::vector<std::unique_ptr<TwSequence>> lists;
    for (int i = 0; i < 2; ++i) {
        ZepArenaChunk* chunk = nullptr;
        void* part = arena->AllocateSmall(room, chunk);
        lists.push_back(std::make_unique<TwSequence>(&type));
        lists.back()->FillInPartSharing(shared, 4, part, chunk, MakeTexts(std::to_string(i)));
    }
    for (int failing : {1, 2}) {
        type.failing = failing;
        EXPECT_THROW(lists[0]->Get(3), std::runtime_error);
        EXPECT_EQ(lists[0]->GetSharedLength(), 2u);
        EXPECT_EQ(Texts(*lists[0]), "a,b,00,01");
    }
    lists[0]->Remove(0);
    EXPECT_EQ(Texts(*lists[0]), "b,00,01");
    EXPECT_EQ(Texts(*lists[1]), "a,b,10,11");
    // A maker that throws at the second of its own elements: the list holds the first.
    ZepArenaChunk* chunk = nullptr;
    void* part = arena->AllocateSmall(room, chunk);
    TwSequence half(&type);
    EXPECT_THROW(
        half.FillInPartSharing(shared, 4, part, chunk, testtypes::TextsUntil(1, u"m", true)),
        std::runtime_error);
    EXPECT_EQ(Texts(half), "a,b,m");
    EXPECT_EQ(half.GetSharedLength(), 2u);
    arena.reset();
}

// Changes and letting go in random order over a family, against lists of copies of their own
// made and changed alike.
TEST_F(SequenceSharingTest, RandomChangesAgainstListsOfTheirOwn) {
    std::mt19937 random(22);
    for (int round = 0; round < 40; ++round) {
        auto f = std::make_unique<Family>(6);
        std::vector<std::optional<TwSequence>> model;
        for (const auto& list : f->lists)
            model.emplace_back(*list);
        for (int step = 0; step < 60; ++step) {
            const size_t i = random() % f->lists.size();
            TwSequence* list = f->lists[i].get();
            if (!list)
                continue;
            TwSequence& mine = *model[i];
            const ZepString text = ZepString::FromUtf8("r" + std::to_string(step));
            switch (random() % 7) {
                case 0: {
                    const size_t at = random() % 5;
                    list->InsertCopy(at, &text);
                    mine.InsertCopy(at, &text);
                    break;
                }
                case 1: {
                    const size_t at = random() % 5;
                    list->Remove(at);
                    mine.Remove(at);
                    break;
                }
                case 2:
                    if (!list->IsEmpty()) {
                        list->At<ZepString>(0) = text;
                        mine.At<ZepString>(0) = text;
                    }
                    break;
                case 3: {
                    const size_t j = random() % f->lists.size();
                    if (f->lists[j] && j != i) {
                        list->Swap(*f->lists[j]);
                        model[i]->Swap(*model[j]);
                    }
                    break;
                }
                case 4:
                    f->lists[i].reset();
                    break;
                case 5:
                    if (random() % 4 == 0)
                        f->shared.reset();
                    else if (random() % 4 == 0)
                        f->arena.reset();
                    break;
                default: {
                    const TwSequence copy = *list;  // a read: nothing changes
                    EXPECT_EQ(Texts(copy), Texts(*list));
                }
            }
            for (size_t k = 0; k < f->lists.size(); ++k) {
                if (f->lists[k]) {
                    ASSERT_EQ(Texts(*f->lists[k]), Texts(*model[k])) << round << " " << step;
                }
            }
        }
        f.reset();
        ZepBatchArena::FlushReleases();
    }
}

// Lists of values in updates: copies and moves of updates, the updates' own ends (ClearAs,
// EndAs) and a list adapter's change, which reaches its list alone.
TEST_F(SequenceSharingTest, UpdatesWithSharedValues) {
    const TwType* valueClass = TwPropertyValue::StaticClass();
    auto arena = std::make_unique<ZepBatchArena>();
    TwSequence series(valueClass);
    TwAddPropertyValue(series, u"Title", TextValue("t"));
    TwAddPropertyValue(series, u"Place", TextValue("p"));
    std::optional<TwSequence::Shared> shared(std::in_place, series, *arena);
    const size_t room = TwSequence::ArenaRoomBytesSharing(valueClass, 3, 2);
    auto makeUpdates = [&](size_t count) {
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        for (size_t i = 0; i < count; ++i) {
            auto* u = static_cast<TwPropertySetUpdate*>(updates.InsertNew(i));
            u->Uid = ZepString::FromUtf8("u" + std::to_string(i));
            ZepArenaChunk* chunk = nullptr;
            void* part = arena->AllocateSmall(room, chunk);
            u->Values.FillInPartSharing(*shared, 3, part, chunk, [i](void* place) {
                new (place) TwPropertyValue(ZepString(u"Day"), 3);
                static_cast<TwPropertyValue*>(place)->Value = TextValue(std::to_string(i).c_str());
                return true;
            });
        }
        return updates;
    };
    auto line = [](const TwSequence& values) {
        std::string out;
        for (size_t i = 0; i < values.GetLength(); ++i) {
            const auto& v = values.At<TwPropertyValue>(i);
            out += v.PropertyName.ToUtf8() + "=" +
                   v.Value.As<ZepString>(TwUStringType::Instance())->ToUtf8() + ";";
        }
        return out;
    };
    TwSequence updates = makeUpdates(4);
    auto& u0 = updates.At<TwPropertySetUpdate>(0);
    auto& u1 = updates.At<TwPropertySetUpdate>(1);
    auto& u2 = updates.At<TwPropertySetUpdate>(2);
    const TwPropertySetUpdate copied = u0;
    TwPropertySetUpdate moved = std::move(u1);
    EXPECT_EQ(line(copied.Values), "Title=t;Place=p;Day=0;");
    EXPECT_EQ(line(moved.Values), "Title=t;Place=p;Day=1;");
    ASSERT_EQ(u1.Values.GetSharedLength(), 2u);
    *TwFindPropertyValue(u1.Values, u"Title") = TextValue("changed");
    TwResetPropertyIndexes(u0.Values);
    {
        ZepRef<TwPropertySetList> list = TwPropertySetList::GetAdapter(&u2.Values);
        ZepRef<ZepPropertySetFace> first = list->GetPropertySet(0);
        first->SetPropertyValue(u"PropertyName", ZepAny(ZepString(u"Renamed")));
    }
    EXPECT_EQ(line(u0.Values), "Title=t;Place=p;Day=0;");
    EXPECT_EQ(line(u1.Values), "Title=changed;Place=p;Day=1;");
    EXPECT_EQ(line(moved.Values), "Title=t;Place=p;Day=1;");
    EXPECT_EQ(line(u2.Values), "Renamed=t;Place=p;Day=2;");
    EXPECT_EQ(u2.Values.GetSharedLength(), 0u);
    EXPECT_EQ(line(updates.At<TwPropertySetUpdate>(3).Values), "Title=t;Place=p;Day=3;");
    EXPECT_EQ(updates.At<TwPropertySetUpdate>(3).Values.GetSharedLength(), 2u);
    EXPECT_EQ(line(*static_cast<const TwSequence*>(&series)), "Title=t;Place=p;");
    // Ends by the list of updates as an answer has them, the handle gone first or last.
    for (bool handleFirst : {true, false}) {
        TwSequence more = makeUpdates(5);
        if (handleFirst)
            shared.reset();
        more.At<TwPropertySetUpdate>(4).Values.Clear();
        more.ClearAs<TwPropertySetUpdate>();
        if (!handleFirst)
            shared.reset();
        if (!shared)
            shared.emplace(series, *arena);
    }
    updates.ClearAs<TwPropertySetUpdate>();
    shared.reset();
    arena.reset();
    EXPECT_EQ(line(copied.Values), "Title=t;Place=p;Day=0;");
    EXPECT_EQ(line(moved.Values), "Title=t;Place=p;Day=1;");
}

// A sharing list emptied by ClearAs is empty and goes on as any other; an update whose sharing
// values have an adapter that only counted them ends with them (its destructor's ClearAs, then
// the list's own, which tells the adapter).
TEST_F(SequenceSharingTest, ClearAsEmptiesASharingList) {
    const TwType* valueClass = TwPropertyValue::StaticClass();
    ZepBatchArena arena;
    TwSequence series(valueClass);
    TwAddPropertyValue(series, u"Title", TextValue("t"));
    TwSequence::Shared shared(series, arena);
    const size_t room = TwSequence::ArenaRoomBytesSharing(valueClass, 2, 1);
    auto fill = [&](TwSequence& values) {
        ZepArenaChunk* chunk = nullptr;
        void* part = arena.AllocateSmall(room, chunk);
        return values.FillInPartSharing(shared, 2, part, chunk, [](void* place) {
            new (place) TwPropertyValue(ZepString(u"Day"), 3);
            return true;
        });
    };
    TwSequence values(valueClass);
    ASSERT_EQ(fill(values), 2u);
    values.ClearAs<TwPropertyValue>();
    EXPECT_TRUE(values.IsEmpty());
    EXPECT_EQ(values.GetSharedLength(), 0u);
    EXPECT_EQ(shared.HolderCount(), 1u);
    TwAddPropertyValue(values, u"Place", TextValue("p"));
    EXPECT_EQ(values.At<TwPropertyValue>(0).PropertyName, u"Place");
    ZepRef<TwPropertySetList> list;
    {
        TwPropertySetUpdate update;
        ASSERT_EQ(fill(update.Values), 2u);
        list = TwPropertySetList::GetAdapter(&update.Values);
        EXPECT_EQ(list->GetCount(), 2);
        EXPECT_EQ(update.Values.GetSharedLength(), 1u);
    }
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(shared.HolderCount(), 1u);
}

// Elements above 64 KB (a slot size the sequence asks of the type) share and are copied alike.
TEST_F(SequenceSharingTest, ElementsAbove64KBShareAlike) {
    const testtypes::BigRecord record(u"SequenceSharingTestBig");
    const TwGenericObjectClass& big = record.type;
    ASSERT_GT(big.GetSize(), size_t{UINT16_MAX});
    const auto marked = [&](const void* element) { return record.Marked(element); };
    const auto mark = [&](void* element, double value) { record.Mark(element, value); };
    ZepBatchArena arena;
    TwSequence firsts(&big);
    mark(firsts.InsertNew(0), 1);
    TwSequence::Shared shared(firsts, arena);
    const size_t room = TwSequence::ArenaRoomBytesSharing(&big, 2, 1);
    TwSequence lists[2] = {TwSequence(&big), TwSequence(&big)};
    for (size_t i = 0; i < 2; ++i) {
        TwSequence& list = lists[i];
        const double own = 2.0 + static_cast<double>(i);
        ZepArenaChunk* chunk = nullptr;
        void* part = arena.AllocateSmall(room, chunk);
        ASSERT_EQ(list.FillInPartSharing(shared, 2, part, chunk,
                                         [&](void* place) {
                                             big.Construct(place);
                                             mark(place, own);
                                             return true;
                                         }),
                  2u);
        ASSERT_EQ(list.GetSharedLength(), 1u);
    }
    mark(lists[0].Get(0), 4);  // the first change: copies of its own
    mark(lists[0].InsertNew(1), 5);
    EXPECT_EQ(lists[0].GetSharedLength(), 0u);
    EXPECT_EQ(marked(lists[0].Get(0)), 4);
    EXPECT_EQ(marked(lists[0].Get(1)), 5);
    EXPECT_EQ(marked(lists[0].Get(2)), 2);
    const TwSequence& other = lists[1];
    EXPECT_EQ(other.Get(0), shared.Get(0));
    EXPECT_EQ(marked(other.Get(0)), 1);
    EXPECT_EQ(marked(other.Get(1)), 3);
    EXPECT_EQ(shared.HolderCount(), 2u);
}

}  // namespace
