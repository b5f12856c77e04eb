// TwUidTable: the Uids of a container's slots (small numbers the container gives out), by
// slot and by text. The texts lie one after another in one buffer and are found through an
// open-addressing table of the slots by their text's hash, so that a million keys cost little
// more than their texts: no heap block per key.
//
//   TwUidTable uids;
//   uids.Add(0, u"a");
//   uids.Find(u"a");        // 0
//   uids.Rekey(0, u"b");    // found as "b" only
//   uids.Remove(0);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class TwUidTable {
  public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // Keeps `uid` as the key of `slot`, which holds none yet, and finds it from now on.
    void Add(uint32_t slot, std::u16string_view uid) { Add(slot, uid, Hash(uid)); }
    // The same for a caller that knows the key's Hash.
    void Add(uint32_t slot, std::u16string_view uid, uint64_t hash);
    // Keeps `uid`, whose Hash is `hash`, as the key of `slot`, which holds none yet, and finds
    // it from now on, unless a key equal to it is found already: then its slot is appended to
    // `twins` and it is not found. A load keeps its keys in slot order, so that of two equal
    // keys the first stays.
    void KeepFirst(uint32_t slot, std::u16string_view uid, uint64_t hash,
                   std::vector<uint32_t>& twins);
    // Asks for the memory KeepFirst of this hash will look at, ahead of the call.
    void Prefetch(uint64_t hash) const {
        if (!entries_.empty())
            __builtin_prefetch(&entries_[hash & (entries_.size() - 1)]);
    }
    static uint64_t Hash(std::u16string_view uid);
    // Gives back the room Reserve made that the keys did not take.
    void Fit();
    // The slot whose key is `uid`, or kNone.
    uint32_t Find(std::u16string_view uid) const { return Find(uid, Hash(uid)); }
    // The same for a caller that knows the key's Hash.
    uint32_t Find(std::u16string_view uid, uint64_t hash) const;
    // The key of a slot that holds one.
    std::u16string_view KeyOf(uint32_t slot) const;
    bool HasKey(uint32_t slot) const { return slot < at_.size() && at_[slot] != kNone; }
    // Gives the slot another key.
    void Rekey(uint32_t slot, std::u16string_view uid);
    // Forgets the slot's key.
    void Remove(uint32_t slot);
    // Room for slots below `slots` with keys of `units` UTF-16 units in all, each found.
    void Reserve(size_t slots, size_t units);
    // Room for slots below `slots` and `keys` keys more (a batch of inserts): each buffer
    // that must grow for them, the table of entries included, grows once, to at least twice
    // its room, instead of doubling step by step with a copy at each step.
    void Expect(size_t slots, size_t keys);

  private:
    void AppendText(uint32_t slot, std::u16string_view uid);
    void AddEntry(uint64_t hash, uint32_t slot);
    void Resize(size_t size);
    void RemoveEntry(uint64_t hash, uint32_t slot);
    void Compact();

    std::vector<uint32_t> at_;  // by slot: its key in text_, after the key's length; or kNone
    // Each key as its length (one unit, or two with the top bit of the first set) and text.
    std::vector<char16_t> text_;
    size_t waste_ = 0;  // units of text_ no slot uses any more
    // Each entry the hash's low 32 bits over the slot + 1; 0 where empty.
    std::vector<uint64_t> entries_;
    size_t found_ = 0;     // entries in use
    size_t reserved_ = 0;  // keys the entries were made room for
};
