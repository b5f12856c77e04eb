#include "objectmodel/uidtable.h"

#include <algorithm>
#include <cstring>

namespace {

uint64_t Word(const char16_t* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Four units at a time, each word mixed in by a multiply, and the whole mixed once more so
// that every unit reaches the low bits the table is indexed by. Uids are short (a made one
// is about 20 units), where a general byte hash spends most of its time on its set-up and
// its end.
uint64_t HashOf(std::u16string_view uid) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15u;
    const char16_t* at = uid.data();
    size_t left = uid.size();
    uint64_t h = kMul ^ left;
    for (; left >= 4; at += 4, left -= 4) {
        h = (h ^ Word(at)) * kMul;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    switch (left) {
        case 3:
            tail |= uint64_t{at[2]} << 32;
            [[fallthrough]];
        case 2:
            tail |= uint64_t{at[1]} << 16;
            [[fallthrough]];
        case 1:
            h = (h ^ tail ^ at[0]) * kMul;
            break;
        default:
            break;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93u;
    h ^= h >> 32;
    return h;
}

uint64_t Entry(uint64_t hash, uint32_t slot) {
    return (hash & 0xFFFFFFFFu) << 32 | (uint64_t{slot} + 1);
}

uint32_t TagOf(uint64_t entry) {
    return static_cast<uint32_t>(entry >> 32);
}

uint32_t SlotOf(uint64_t entry) {
    return static_cast<uint32_t>(entry) - 1;
}

// Text left unused before the buffer is packed again.
constexpr size_t kWasteKept = 4096;

// Entries for `keys` keys: at most half full, so that a miss ends soon.
size_t TableSize(size_t keys) {
    size_t size = 64;
    while (size < (keys + 1) * 2)
        size *= 2;
    return size;
}

}  // namespace

uint64_t TwUidTable::Hash(std::u16string_view uid) {
    return HashOf(uid);
}

void TwUidTable::Reserve(size_t slots, size_t units) {
    at_.reserve(slots);
    text_.reserve(units);
    reserved_ = std::max(reserved_, slots);
}

void TwUidTable::Expect(size_t slots, size_t keys) {
    const auto grow = [](auto& buffer, size_t room) {
        if (room > buffer.capacity())
            buffer.reserve(std::max(room, buffer.capacity() * 2));
    };
    grow(at_, slots);
    // The new keys as long as the kept ones are on average, with their lengths; only a guess,
    // so bounded: a few very long keys (Uids from a file) would ask for room no batch takes.
    constexpr size_t kGuessMost = 256;
    const size_t units =
        found_ != 0 ? std::min((text_.size() - waste_) / found_ + 1, kGuessMost) : 16;
    grow(text_, text_.size() + keys * units);
    // The entries too: else they double step by step as the batch's keys come, each time
    // placing every key kept again.
    if ((found_ + keys + 1) * 2 > entries_.size())
        Resize(std::max(TableSize(found_ + keys), entries_.size() * 2));
}

void TwUidTable::Resize(size_t size) {
    std::vector<uint64_t> old = std::move(entries_);
    entries_.assign(size, 0);
    const size_t mask = size - 1;
    for (uint64_t entry : old) {
        if (entry == 0)
            continue;
        size_t i = TagOf(entry) & mask;
        while (entries_[i] != 0)
            i = (i + 1) & mask;
        entries_[i] = entry;
    }
}

void TwUidTable::Fit() {
    reserved_ = 0;
    // Twice the room needed, so that removals and a few adds move nothing.
    if (entries_.size() > TableSize(found_) * 2)
        Resize(TableSize(found_) * 2);
}

void TwUidTable::KeepFirst(uint32_t slot, std::u16string_view uid, uint64_t hash,
                           std::vector<uint32_t>& twins) {
    AppendText(slot, uid);
    if ((found_ + 1) * 2 > entries_.size())
        Resize(std::max(TableSize(reserved_), std::max<size_t>(64, entries_.size() * 2)));
    const size_t mask = entries_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash);
    size_t i = tag & mask;
    for (; entries_[i] != 0; i = (i + 1) & mask) {
        if (TagOf(entries_[i]) == tag && KeyOf(SlotOf(entries_[i])) == uid) {
            twins.push_back(slot);
            return;
        }
    }
    entries_[i] = Entry(hash, slot);
    ++found_;
}

std::u16string_view TwUidTable::KeyOf(uint32_t slot) const {
    const char16_t* at = text_.data() + at_[slot];
    size_t length = at[0];
    if (length & 0x8000) {
        length = (length & 0x7FFF) << 16 | at[1];
        return {at + 2, length};
    }
    return {at + 1, length};
}

void TwUidTable::AppendText(uint32_t slot, std::u16string_view uid) {
    if (slot == at_.size())
        at_.push_back(kNone);  // the next slot, as a batch's new objects take them
    else if (slot > at_.size())
        at_.resize(size_t{slot} + 1, kNone);
    at_[slot] = static_cast<uint32_t>(text_.size());
    if (uid.size() < 0x8000) {
        text_.push_back(static_cast<char16_t>(uid.size()));
    } else {
        text_.push_back(static_cast<char16_t>(0x8000 | (uid.size() >> 16 & 0x7FFF)));
        text_.push_back(static_cast<char16_t>(uid.size() & 0xFFFF));
    }
    text_.insert(text_.end(), uid.begin(), uid.end());
}

void TwUidTable::Add(uint32_t slot, std::u16string_view uid, uint64_t hash) {
    AppendText(slot, uid);
    AddEntry(hash, slot);
}

uint32_t TwUidTable::Find(std::u16string_view uid, uint64_t hash) const {
    if (entries_.empty())
        return kNone;
    const size_t mask = entries_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash);
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        const uint64_t entry = entries_[i];
        if (entry == 0)
            return kNone;
        if (TagOf(entry) == tag && KeyOf(SlotOf(entry)) == uid)
            return SlotOf(entry);
    }
}

void TwUidTable::AddEntry(uint64_t hash, uint32_t slot) {
    // At most half full, so that a miss ends soon.
    if ((found_ + 1) * 2 > entries_.size())
        Resize(std::max<size_t>(64, entries_.size() * 2));
    const size_t mask = entries_.size() - 1;
    size_t i = static_cast<uint32_t>(hash) & mask;
    while (entries_[i] != 0)
        i = (i + 1) & mask;
    entries_[i] = Entry(hash, slot);
    ++found_;
}

void TwUidTable::RemoveEntry(uint64_t hash, uint32_t slot) {
    if (entries_.empty())
        return;
    const size_t mask = entries_.size() - 1;
    size_t i = static_cast<uint32_t>(hash) & mask;
    for (;; i = (i + 1) & mask) {
        if (entries_[i] == 0)
            return;  // a key kept but not found (a twin)
        if (SlotOf(entries_[i]) == slot)
            break;
    }
    // Entries after the hole that may not stay behind it move into it.
    for (size_t j = i;;) {
        j = (j + 1) & mask;
        if (entries_[j] == 0)
            break;
        const size_t home = TagOf(entries_[j]) & mask;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays)
            continue;
        entries_[i] = entries_[j];
        i = j;
    }
    entries_[i] = 0;
    --found_;
}

void TwUidTable::Rekey(uint32_t slot, std::u16string_view uid) {
    const std::u16string_view old = KeyOf(slot);
    RemoveEntry(HashOf(old), slot);
    waste_ += static_cast<size_t>(old.data() + old.size() - (text_.data() + at_[slot]));
    AppendText(slot, uid);
    AddEntry(HashOf(uid), slot);
    Compact();
}

void TwUidTable::Remove(uint32_t slot) {
    if (!HasKey(slot))
        return;
    const std::u16string_view uid = KeyOf(slot);
    RemoveEntry(HashOf(uid), slot);
    waste_ += static_cast<size_t>(uid.data() + uid.size() - (text_.data() + at_[slot]));
    at_[slot] = kNone;
    Compact();
}

void TwUidTable::Compact() {
    if (waste_ < kWasteKept || waste_ * 2 < text_.size())
        return;
    std::vector<char16_t> text;
    text.reserve(text_.size() - waste_);
    for (uint32_t slot = 0; slot < at_.size(); ++slot) {
        if (at_[slot] == kNone)
            continue;
        const std::u16string_view uid = KeyOf(slot);
        const char16_t* from = text_.data() + at_[slot];
        at_[slot] = static_cast<uint32_t>(text.size());
        text.insert(text.end(), from, uid.data() + uid.size());
    }
    text_ = std::move(text);
    waste_ = 0;
}
