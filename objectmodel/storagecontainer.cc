#include "objectmodel/storagecontainer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/uniqueid.h"
#include "platform/base/memorystream.h"
#include "platform/base/spanreadstream.h"
#include "platform/base/storagefile.h"

namespace {

// Every object's stream is written whole into memory first; most records fit this. Below the
// allocator's large sizes, so that a store does not make it sweep its small free blocks.
constexpr size_t kStreamBuffer = 512;
// Texts up to this length are shared between the objects that load them.
constexpr size_t kSharedTextLength = 64;
// Distinct texts remembered for sharing.
constexpr size_t kSharedTextsKept = 4096;
// Storages of this many streams or more are loaded by two threads.
constexpr size_t kHelpedLoad = 16384;

// The record number an entry's name stands for; false for names that are not one of ours
// (not all digits, 0, or beyond what a record number holds).
bool ParseRecordNumber(std::string_view name, uint32_t& number) {
    if (name.empty() || name.size() > 10)
        return false;
    for (char c : name) {
        if (c < '0' || c > '9')
            return false;
    }
    uint64_t value = 0;
    std::from_chars(name.data(), name.data() + name.size(), value);
    // The next number is one more and must still be a record number.
    if (value == 0 || value >= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}

std::string StreamName(const TwContainerObject& object) {
    return std::to_string(object.RecordNumber);
}

// How a value of `type` is read past when its form always has the same length.
TwValueUse FixedFormSkip(const TwType* type) {
    if (type == TwBoolType::Instance())
        return TwValueUse::kSkip1;
    if (type == TwInt16Type::Instance() || type == TwUInt16Type::Instance())
        return TwValueUse::kSkip2;
    if (type == TwInt32Type::Instance() || type == TwUInt32Type::Instance() ||
        type == TwDateType::Instance() || type == TwTimeType::Instance())
        return TwValueUse::kSkip4;
    if (type == TwDoubleType::Instance() || type == TwDateTimeType::Instance())
        return TwValueUse::kSkip8;
    return TwValueUse::kRead;
}

uint64_t KeyHash(std::u16string_view uid) {
    return std::hash<std::u16string_view>{}(uid);
}

int32_t LastModifiedIndex() {
    static const int32_t index = TwContainerObject::StaticClass()->FindProperty(u"LastModified");
    return index;
}

TwSequence NewValueList() {
    return TwSequence(TwPropertyValue::StaticClass());
}

// Rows of a storage handed from the thread that reads them to the one that reads the records
// in them, in their order, a batch at a time.
class RowPipe {
  public:
    struct Batch {
        std::vector<uint8_t> bytes;
        std::vector<std::pair<uint32_t, size_t>> rows;  // record number, end of its bytes
    };
    static constexpr size_t kRows = 512;

    RowPipe() {
        for (Batch& batch : batches_)
            free_.push_back(&batch);
    }

    // The filling side. Null once the reading side has stopped.
    Batch* TakeEmpty() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !free_.empty() || stopped_; });
        if (stopped_)
            return nullptr;
        Batch* batch = free_.back();
        free_.pop_back();
        return batch;
    }
    void Hand(Batch* batch) {
        {
            std::lock_guard lock(mutex_);
            full_.push_back(batch);
        }
        changed_.notify_all();
    }
    void Close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    // The reading side: the next batch, or null once the pipe is closed and empty.
    Batch* TakeFull() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || closed_; });
        if (full_.empty())
            return nullptr;
        Batch* batch = full_.front();
        full_.pop_front();
        return batch;
    }
    // Keeps the batches handed from now on, for the filling side to read once it has closed.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    void GiveBack(Batch* batch) {
        batch->bytes.clear();
        batch->rows.clear();
        {
            std::lock_guard lock(mutex_);
            free_.push_back(batch);
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Batch, 8> batches_;
    std::vector<Batch*> free_;
    std::deque<Batch*> full_;
    bool closed_ = false;
    bool stopped_ = false;
};

}  // namespace

// A walk over the objects the container held when the cursor was opened. The container tells
// its live cursors of every slot it deletes, so a cursor never hands out a deleted object; an
// object is made when the cursor comes to it, and one whose record cannot be read is passed.
class TwStorageContainer::Cursor final : public TwContainerCursor {
  public:
    Cursor(TwStorageContainer& container, std::vector<uint32_t> slots)
        : container_(&container), slots_(std::move(slots)) {
        container.cursors_.push_back(this);
    }
    ~Cursor() override {
        if (container_)
            std::erase(container_->cursors_, this);
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    bool HasMore() const override { return Peek() != nullptr; }

    TwObject* Next() override {
        TwContainerObject* object = Peek();
        if (object)
            ++position_;
        return object;
    }

    void Forget(uint32_t slot) {
        if (position_ < slots_.size())
            deleted_.insert(slot);
    }
    void Detach() { container_ = nullptr; }

  private:
    // The object at the position, skipping deleted ones.
    TwContainerObject* Peek() const {
        for (; container_ && position_ < slots_.size(); ++position_) {
            const uint32_t slot = slots_[position_];
            if (!deleted_.empty() && deleted_.contains(slot))
                continue;
            // Made now when it was not yet; a record that cannot be read erases its slot.
            if (TwContainerObject* object = container_->Use(slot))
                return object;
        }
        return nullptr;
    }

    TwStorageContainer* container_;
    std::vector<uint32_t> slots_;
    // Deleted while the cursor lives; a slot that a new object takes again is skipped too,
    // which is right, as the cursor visits only the objects it started with.
    std::unordered_set<uint32_t> deleted_;
    mutable size_t position_ = 0;
};

void TwStorageContainer::ObjectDeleter::operator()(TwContainerObject* object) const {
    const TwObjectClass* c = object->GetClass();
    c->DestroyValue(c->ToValue(object));
}

TwStorageContainer::TwStorageContainer(std::shared_ptr<StorageFile> storage,
                                       const TwObjectClass* objectClass)
    : storage_(std::move(storage)),
      class_(objectClass),
      index_(objectClass),
      createdDate_(CalDate::Today()),
      createdTime_(ClockTime::Now()) {
    assert(NewObject() && "the class of a storage container derives TwContainerObject");
    // Texts that many objects repeat (an owner, a zone, a category) are kept once: the
    // class's short text properties other than the Uid share one copy of each text.
    for (size_t i = 0; i < class_->GetPropertyCount(); ++i) {
        const TwProperty& p = class_->GetPropertyAt(i);
        if (dynamic_cast<const TwTextType*>(p.type) && p.name != u"Uid")
            sharedTexts_.push_back({&p, ZepString()});
    }
    Load();
}

TwStorageContainer::~TwStorageContainer() {
    for (Cursor* cursor : cursors_)
        cursor->Detach();
    slots_.clear();
}

TwStorageContainer::ObjectPtr TwStorageContainer::NewObject() const {
    TwObject* object = class_->ToObject(class_->CreateValue());
    auto* stored = dynamic_cast<TwContainerObject*>(object);
    if (!stored) {
        class_->DestroyValue(class_->ToValue(object));
        return nullptr;
    }
    return ObjectPtr(stored);
}

std::u16string_view TwStorageContainer::KeyOf(uint32_t slot) const {
    const char16_t* at = uidText_.data() + slots_[slot].uidAt;
    size_t length = at[0];
    if (length & 0x8000) {
        length = (length & 0x7FFF) << 16 | at[1];
        return {at + 2, length};
    }
    return {at + 1, length};
}

void TwStorageContainer::AppendKeyText(Slot& slot, std::u16string_view uid) {
    slot.uidAt = static_cast<uint32_t>(uidText_.size());
    if (uid.size() < 0x8000) {
        uidText_.push_back(static_cast<char16_t>(uid.size()));
    } else {
        uidText_.push_back(static_cast<char16_t>(0x8000 | (uid.size() >> 16 & 0x7FFF)));
        uidText_.push_back(static_cast<char16_t>(uid.size() & 0xFFFF));
    }
    uidText_.insert(uidText_.end(), uid.begin(), uid.end());
}

uint32_t TwStorageContainer::AppendSlot(uint32_t record, std::u16string_view uid) {
    uint32_t slot;
    if (freeSlots_.empty()) {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
    Slot& s = slots_[slot];
    s.record = record;
    AppendKeyText(s, uid);
    ++live_;
    return slot;
}

uint32_t TwStorageContainer::NewSlot(uint32_t record, std::u16string_view uid) {
    const uint32_t slot = AppendSlot(record, uid);
    AddKey(KeyHash(uid), slot);
    return slot;
}

void TwStorageContainer::AddLoadedKeys() {
    size_t size = 64;
    while (size < (live_ + 1) * 2)
        size *= 2;
    keys_.assign(size, 0);
    const size_t mask = size - 1;
    // The table is far larger than a cache: each key's place is asked for some keys ahead.
    constexpr uint32_t kAhead = 8;
    std::vector<uint64_t> hashes(kAhead);
    const auto count = static_cast<uint32_t>(slots_.size());
    for (uint32_t ahead = 0; ahead < kAhead && ahead < count; ++ahead) {
        if (slots_[ahead].record != 0) {
            hashes[ahead] = KeyHash(KeyOf(ahead));
            __builtin_prefetch(&keys_[hashes[ahead] & mask]);
        }
    }
    std::vector<uint32_t> twins;
    for (uint32_t slot = 0; slot < count; ++slot) {
        const uint64_t hash = hashes[slot % kAhead];
        if (const uint32_t next = slot + kAhead; next < count && slots_[next].record != 0) {
            hashes[next % kAhead] = KeyHash(KeyOf(next));
            __builtin_prefetch(&keys_[hashes[next % kAhead] & mask]);
        }
        if (slots_[slot].record == 0)
            continue;
        const std::u16string_view uid = KeyOf(slot);
        const auto tag = static_cast<uint32_t>(hash);
        size_t i = tag & mask;
        bool twin = false;
        for (; keys_[i] != 0; i = (i + 1) & mask) {
            const uint64_t entry = keys_[i];
            if (static_cast<uint32_t>(entry >> 32) == tag &&
                KeyOf(static_cast<uint32_t>(entry) - 1) == uid) {
                twin = true;
                break;
            }
        }
        if (twin)
            twins.push_back(slot);
        else
            keys_[i] = uint64_t{tag} << 32 | (uint64_t{slot} + 1);
    }
    // With two objects of one Uid the first loaded stays.
    for (uint32_t slot : twins)
        Erase(slot);
}

uint32_t TwStorageContainer::FindSlot(std::u16string_view uid) const {
    if (keys_.empty())
        return kNoSlot;
    const uint64_t hash = KeyHash(uid);
    const size_t mask = keys_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash);
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        const uint64_t entry = keys_[i];
        if (entry == 0)
            return kNoSlot;
        const auto slot = static_cast<uint32_t>(entry) - 1;
        if (static_cast<uint32_t>(entry >> 32) == tag && KeyOf(slot) == uid)
            return slot;
    }
}

uint32_t TwStorageContainer::SlotOf(const TwContainerObject& object) const {
    auto it = slotOf_.find(&object);
    return it == slotOf_.end() ? kNoSlot : it->second;
}

void TwStorageContainer::AddKey(uint64_t hash, uint32_t slot) {
    // At most half full, so that a miss ends soon.
    if ((live_ + 1) * 2 > keys_.size()) {
        std::vector<uint64_t> old = std::move(keys_);
        keys_.assign(std::max<size_t>(64, old.size() * 2), 0);
        const size_t mask = keys_.size() - 1;
        for (uint64_t entry : old) {
            if (entry == 0)
                continue;
            size_t i = (entry >> 32) & mask;
            while (keys_[i] != 0)
                i = (i + 1) & mask;
            keys_[i] = entry;
        }
    }
    const size_t mask = keys_.size() - 1;
    const auto tag = static_cast<uint32_t>(hash);
    size_t i = tag & mask;
    while (keys_[i] != 0)
        i = (i + 1) & mask;
    keys_[i] = uint64_t{tag} << 32 | (uint64_t{slot} + 1);
}

void TwStorageContainer::RemoveKey(uint64_t hash, uint32_t slot) {
    const size_t mask = keys_.size() - 1;
    size_t i = static_cast<uint32_t>(hash) & mask;
    for (;; i = (i + 1) & mask) {
        if (keys_[i] == 0)
            return;
        if (static_cast<uint32_t>(keys_[i]) == slot + 1)
            break;
    }
    // Entries after the hole that may not stay behind it move into it.
    for (size_t j = i;;) {
        j = (j + 1) & mask;
        if (keys_[j] == 0)
            break;
        const size_t home = (keys_[j] >> 32) & mask;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays)
            continue;
        keys_[i] = keys_[j];
        i = j;
    }
    keys_[i] = 0;
}

void TwStorageContainer::Rekey(uint32_t slot, std::u16string_view uid) {
    const std::u16string_view old = KeyOf(slot);
    RemoveKey(KeyHash(old), slot);
    uidWaste_ +=
        static_cast<size_t>(old.data() + old.size() - (uidText_.data() + slots_[slot].uidAt));
    AppendKeyText(slots_[slot], uid);
    AddKey(KeyHash(uid), slot);
    CompactKeys();
}

void TwStorageContainer::CompactKeys() {
    if (uidWaste_ < 4096 || uidWaste_ * 2 < uidText_.size())
        return;
    std::vector<char16_t> text;
    text.reserve(uidText_.size() - uidWaste_);
    for (uint32_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot].record == 0)
            continue;
        const std::u16string_view uid = KeyOf(slot);
        const char16_t* from = uidText_.data() + slots_[slot].uidAt;
        slots_[slot].uidAt = static_cast<uint32_t>(text.size());
        text.insert(text.end(), from, uid.data() + uid.size());
    }
    uidText_ = std::move(text);
    uidWaste_ = 0;
}

void TwStorageContainer::Erase(uint32_t slot) {
    for (Cursor* cursor : cursors_)
        cursor->Forget(slot);
    index_.Drop(slot);
    const std::u16string_view uid = KeyOf(slot);
    RemoveKey(KeyHash(uid), slot);
    Slot& s = slots_[slot];
    if (s.object) {
        slotOf_.erase(s.object.get());
        s.object.reset();
        --made_;
    }
    uidWaste_ += static_cast<size_t>(uid.data() + uid.size() - (uidText_.data() + s.uidAt));
    s = Slot();
    --live_;
    freeSlots_.push_back(slot);
    CompactKeys();
}

void TwStorageContainer::ShareTexts(TwContainerObject& object) {
    for (SharedText& shared : sharedTexts_) {
        auto& text = *reinterpret_cast<ZepString*>(reinterpret_cast<char*>(&object) +
                                                   shared.property->offset);
        if (text.IsEmpty() || text.Length() > kSharedTextLength)
            continue;
        if (text.View() == shared.last.View()) {
            text = shared.last;
            continue;
        }
        // Kept for the objects made next; forgotten now and then, so that texts of objects
        // long gone are not held for ever.
        if (seenTexts_.size() >= kSharedTextsKept)
            seenTexts_.clear();
        if (auto [it, fresh] = seenTexts_.insert(text); !fresh)
            text = *it;
        shared.last = text;
    }
}

bool TwStorageContainer::Make(uint32_t slot, std::span<const uint8_t> bytes) {
    ObjectPtr object = NewObject();
    if (!object)
        return false;
    object->RecordNumber = static_cast<int32_t>(slots_[slot].record);
    SpanReadStream stream(bytes);
    // Read as when the container loaded; a record that no longer reads whole, or as another
    // key's, is left out as it would have been then.
    if (!object->ReadChanges(stream) || object->Uid.View() != KeyOf(slot))
        return false;
    ShareTexts(*object);
    slotOf_.emplace(object.get(), slot);
    slots_[slot].object = std::move(object);
    ++made_;
    return true;
}

TwContainerObject* TwStorageContainer::Use(uint32_t slot) {
    if (slot >= slots_.size() || slots_[slot].record == 0)
        return nullptr;
    if (TwContainerObject* made = slots_[slot].object.get())
        return made;
    std::vector<uint8_t> bytes;
    const int read = storage_ ? storage_->ReadStream(std::to_string(slots_[slot].record), bytes)
                              : kStorageNotOpen;
    if (read == kStorageOk && Make(slot, bytes))
        return slots_[slot].object.get();
    // A storage that cannot be read any more is only read, as one that could not be read
    // whole when the container loaded.
    if (read != kStorageOk && read != kStorageNotFound && loadError_ == kStorageOk)
        loadError_ = read;
    Erase(slot);
    return nullptr;
}

void TwStorageContainer::UseMany(const std::vector<uint32_t>& slots) {
    // A stream read by its name costs some forty times one row of a walk over them all.
    constexpr size_t kWalkFactor = 32;
    std::vector<std::pair<uint32_t, uint32_t>> wanted;  // record number, slot
    for (uint32_t slot : slots) {
        if (slot < slots_.size() && slots_[slot].record != 0 && !slots_[slot].object)
            wanted.emplace_back(slots_[slot].record, slot);
    }
    if (wanted.size() < 64 || wanted.size() * kWalkFactor < live_ || !storage_)
        return;
    std::sort(wanted.begin(), wanted.end());
    std::vector<bool> done(wanted.size(), false);
    const int walked =
        storage_->ReadAllStreams([&](std::string_view name, std::span<const uint8_t> bytes) {
            uint32_t number = 0;
            if (!ParseRecordNumber(name, number))
                return;
            auto it = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(number, 0u));
            if (it == wanted.end() || it->first != number)
                return;
            const size_t at = static_cast<size_t>(it - wanted.begin());
            if (done[at] || slots_[it->second].object || slots_[it->second].record != number)
                return;
            done[at] = true;
            if (!Make(it->second, bytes))
                Erase(it->second);
        });
    if (walked != kStorageOk)
        return;  // what is left is made one by one
    for (size_t i = 0; i < wanted.size(); ++i) {
        const uint32_t slot = wanted[i].second;
        if (!done[i] && slots_[slot].record == wanted[i].first && !slots_[slot].object)
            Erase(slot);  // its stream is gone
    }
}

void TwStorageContainer::Load() {
    if (!storage_) {
        loadError_ = kStorageNotOpen;
        return;
    }
    // Each record is read into one scratch object, but for the texts that only the object
    // itself needs: the key and the dates come from it, and a record that would not read
    // whole is found now. What the index reads starts from a new object's, as the record's
    // own will.
    ObjectPtr scratch = NewObject();
    const ObjectPtr reference = NewObject();
    std::vector<TwValueUse> uses(class_->GetPropertyCount(), TwValueUse::kRead);
    for (const SharedText& shared : sharedTexts_) {
        if (!shared.property->IsScrambled())
            uses[static_cast<size_t>(shared.property->index)] = TwValueUse::kPass;
    }
    for (size_t i = 0; i < class_->GetPropertyCount(); ++i) {
        const TwProperty& p = class_->GetPropertyAt(i);
        if (uses[i] == TwValueUse::kRead && !p.IsScrambled())
            uses[i] = FixedFormSkip(p.type);
    }
    for (const TwProperty* p : index_.GetProperties())
        uses[static_cast<size_t>(p->index)] = TwValueUse::kRead;
    const TwProperty* uidProperty = class_->FindPropertyAt(class_->FindProperty(u"Uid"));
    const bool collect = uidProperty && !uidProperty->IsScrambled();
    if (collect)
        uses[static_cast<size_t>(uidProperty->index)] = TwValueUse::kCollect;
    const auto member = [](TwContainerObject& o, const TwProperty& p) {
        return reinterpret_cast<char*>(&o) + p.offset;
    };
    std::u16string uid;
    // `refusal`, on the helper, tells of a record it must leave to this thread.
    const auto read = [&](uint32_t number, std::span<const uint8_t> bytes,
                          const TwClassDescriptions::Refusal* refusal) {
        if (!scratch->Uid.IsEmpty())
            scratch->Uid = ZepString();
        uid.clear();
        for (const TwProperty* p : index_.GetProperties()) {
            if (!p->type->Equals(member(*reference, *p), member(*scratch, *p)))
                p->type->Copy(member(*reference, *p), member(*scratch, *p));
        }
        SpanReadStream stream(bytes);
        // A record that cannot be read whole is left alone in the storage: shown half, its
        // next store would overwrite what could not be read.
        if (!scratch->ReadChangesPassingOver(stream, uses, uid) || (refusal && refusal->Asked()))
            return;
        const uint32_t slot = AppendSlot(number, collect ? uid : scratch->Uid.View());
        index_.File(slot, *scratch);
    };

    // A large storage is read by two threads: this one takes the rows from the storage, a
    // helper reads the records in them meanwhile, and nothing else touches the container
    // until the helper has ended. The helper stops at a record that needs the class
    // registry, which belongs to this thread (a record of another Version of its class, or
    // holding one); this thread then reads that record and all after it.
    std::optional<RowPipe> pipe;
    RowPipe::Batch* filling = nullptr;
    std::thread helper;
    std::exception_ptr failed;
    std::vector<RowPipe::Batch*> left;  // stopped at, from row `leftAt` of the first
    size_t leftAt = 0;
    const auto readBatch = [&](const RowPipe::Batch& batch, size_t from) {
        size_t at = from == 0 ? 0 : batch.rows[from - 1].second;
        for (size_t i = from; i < batch.rows.size(); ++i) {
            const auto [number, end] = batch.rows[i];
            read(number, std::span(batch.bytes).subspan(at, end - at), nullptr);
            at = end;
        }
    };
    const auto endHelper = [&] {
        if (!helper.joinable())
            return;
        if (filling && !filling->rows.empty())
            pipe->Hand(filling);
        filling = nullptr;
        pipe->Close();
        helper.join();
    };
    struct EndHelper {
        const decltype(endHelper)& end;
        ~EndHelper() { end(); }
    } ending{endHelper};
    // Ends the helper and reads here what it left.
    const auto takeOver = [&] {
        endHelper();
        if (failed)
            std::rethrow_exception(failed);
        for (size_t i = 0; i < left.size(); ++i)
            readBatch(*left[i], i == 0 ? leftAt : 0);
        left.clear();
    };
    const auto help = [&] {
        TwClassDescriptions::Refusal refusal;
        bool stopped = false;
        while (RowPipe::Batch* batch = pipe->TakeFull()) {
            if (stopped) {
                left.push_back(batch);
                continue;
            }
            // No exception leaves the thread: the first ends the reading, and is thrown
            // again once the helper has ended.
            try {
                size_t at = 0;
                for (size_t i = 0; i < batch->rows.size() && !failed; ++i) {
                    const auto [number, end] = batch->rows[i];
                    read(number, std::span(batch->bytes).subspan(at, end - at), &refusal);
                    at = end;
                    if (refusal.Asked()) {
                        stopped = true;
                        leftAt = i;
                        break;
                    }
                }
            } catch (...) {
                failed = std::current_exception();
            }
            if (stopped) {
                left.push_back(batch);
                pipe->Stop();
            } else {
                pipe->GiveBack(batch);
            }
        }
    };

    index_.BeginBulk();
    loadError_ = storage_->ReadAllStreams(
        [&](std::string_view name, std::span<const uint8_t> bytes) {
            uint32_t number = 0;
            if (name == "1" || !ParseRecordNumber(name, number))
                return;
            // Reserved whether or not the record can be read.
            if (number >= nextRecordNumber_)
                nextRecordNumber_ = number + 1;
            if (!helper.joinable()) {
                read(number, bytes, nullptr);
                return;
            }
            filling->bytes.insert(filling->bytes.end(), bytes.begin(), bytes.end());
            filling->rows.emplace_back(number, filling->bytes.size());
            if (filling->rows.size() < RowPipe::kRows)
                return;
            pipe->Hand(filling);
            filling = pipe->TakeEmpty();
            if (!filling)
                takeOver();
        },
        [&](size_t most) {
            // Room that is never used is never touched, so it costs no memory.
            slots_.reserve(most);
            uidText_.reserve(most * 8);
            index_.Reserve(most);
            if (most < kHelpedLoad)
                return;
            pipe.emplace();
            filling = pipe->TakeEmpty();
            helper = std::thread(help);
        });
    takeOver();
    index_.EndBulk();
    AddLoadedKeys();
}

TwContainerObject* TwStorageContainer::FindByUid(const ZepString& uid) const {
    const uint32_t slot = FindSlot(uid.View());
    // The first use of an object makes it: what the container holds changes, never what it
    // answers.
    return slot == kNoSlot ? nullptr : const_cast<TwStorageContainer*>(this)->Use(slot);
}

TwContainerObject* TwStorageContainer::Own(TwObject* object) const {
    auto* stored = dynamic_cast<TwContainerObject*>(object);
    if (!stored)
        return nullptr;
    const uint32_t slot = FindSlot(stored->Uid.View());
    return slot != kNoSlot && slots_[slot].object.get() == stored ? stored : nullptr;
}

void TwStorageContainer::PrepareValues(TwSequence& values) {
    class_->ResolvePropertyValues(values);
}

void TwStorageContainer::Prepare(TwSequence& names) {
    class_->ResolvePropertyNames(names);
}

void TwStorageContainer::AddListener(TwLayerListener* listener) {
    listeners_.Add(listener);
}

void TwStorageContainer::RemoveListener(TwLayerListener* listener) {
    listeners_.Remove(listener);
}

bool TwStorageContainer::Store(const TwContainerObject& object) {
    // The index follows what the object now holds; a caller that undoes a failed store
    // refreshes it again.
    Refile(object);
    // A storage that was not read whole may hold streams under numbers this container would
    // give out again: it is only read.
    if (object.RecordNumber <= 0 || loadError_ != kStorageOk)
        return false;
    // Against a reference made now, as a reader will compare against one made then.
    const TwObjectClass* c = object.GetClass();
    void* reference = c->CreateValue();
    MemoryStream stream(kStreamBuffer);
    const bool written = object.WriteChanges(*c->ToObject(reference), stream);
    c->DestroyValue(reference);
    // Bytes of a record that could not be written whole never reach the storage; the stream
    // is replaced in one transaction.
    return written && storage_->WriteStream(StreamName(object), stream.Bytes()) == kStorageOk;
}

void TwStorageContainer::PrepareUpdate(TwContainerObject& object, TwSequence& values,
                                       TwSequence* changed, TwSequence* old) {
    const int32_t lastModified = LastModifiedIndex();
    bool stamped = false;
    for (size_t i = values.GetLength(); i-- > 0 && !stamped;)
        stamped = static_cast<const TwPropertyName*>(values.Get(i))->PropertyIndex == lastModified;
    if (!stamped) {
        const DateTime now = DateTime::Now();
        TwAddPropertyValue(values, u"LastModified", TwAny(&now, TwDateTimeType::Instance()));
        if (values.GetLength() > 0) {
            auto* added = static_cast<TwPropertyName*>(values.Get(values.GetLength() - 1));
            if (added->PropertyName == u"LastModified")
                added->PropertyIndex = static_cast<int16_t>(lastModified);
        }
    }
    object.ApplyValues(values, changed, old);
}

bool TwStorageContainer::UpdateAndNotify(TwContainerObject& object, TwSequence& values) {
    TwSequence changed = NewValueList();
    TwSequence old = NewValueList();
    if (!UpdateQuietly(object, values, changed, old))
        return false;
    if (!changed.IsEmpty())
        NotifyChanged(object, old, changed);
    return true;
}

bool TwStorageContainer::UpdateQuietly(TwContainerObject& object, TwSequence& values,
                                       TwSequence& changed, TwSequence& old) {
    const ZepString uidBefore = object.Uid;
    PrepareUpdate(object, values, &changed, &old);
    const bool rekey = !(object.Uid == uidBefore);
    if (rekey) {
        // Two objects of one Uid could not be told apart, in memory or after a reload.
        TwContainerObject* holder = FindByUid(object.Uid);
        if (holder && holder != &object) {
            object.ApplyValues(old);
            return false;
        }
    }
    if (!Store(object)) {
        object.ApplyValues(old);  // nothing was kept, so nothing changed
        Refile(object);
        return false;
    }
    if (rekey) {
        if (const uint32_t slot = FindSlot(uidBefore.View());
            slot != kNoSlot && slots_[slot].object.get() == &object) {
            Rekey(slot, object.Uid.View());
        }
    }
    return true;
}

bool TwStorageContainer::Update(const ZepString&, TwObject* object, TwSequence& values) {
    TwContainerObject* own = Own(object);
    return own && UpdateAndNotify(*own, values);
}

// What an insert did, so that it can be told to the listeners or undone.
struct TwStorageContainer::InsertStep {
    enum Kind { kNothing, kFresh, kRevived, kChanged };
    Kind kind = kNothing;
    TwContainerObject* object = nullptr;
    TwSequence old = NewValueList();
    TwSequence changed = NewValueList();
};

TwObject* TwStorageContainer::Insert(TwSequence& values) {
    InsertStep done;
    TwContainerObject* object = InsertQuietly(values, done);
    if (object)
        Announce(done);
    return object;
}

std::vector<TwObject*> TwStorageContainer::InsertAll(std::span<TwSequence> values) {
    std::vector<TwObject*> objects(values.size(), nullptr);
    StorageBatch batch(*storage_);
    if (loadError_ != kStorageOk || batch.Error() != kStorageOk) {
        for (size_t i = 0; i < values.size(); ++i)
            objects[i] = Insert(values[i]);
        return objects;
    }
    std::vector<InsertStep> done(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        objects[i] = InsertQuietly(values[i], done[i]);
    if (batch.Commit() != kStorageOk) {
        // Nothing of the batch was kept: every object goes back to what it was.
        for (size_t i = done.size(); i-- > 0;)
            Undo(done[i]);
        std::fill(objects.begin(), objects.end(), nullptr);
        return objects;
    }
    for (InsertStep& d : done)
        Announce(d);
    return objects;
}

TwContainerObject* TwStorageContainer::InsertQuietly(TwSequence& values, InsertStep& done) {
    ObjectPtr fresh = NewObject();
    if (!fresh)
        return nullptr;
    fresh->Uid = TwMakeUniqueId();
    PrepareUpdate(*fresh, values, nullptr, nullptr);
    TwContainerObject* object = FindByUid(fresh->Uid);
    if (object && !object->Removed) {
        fresh.reset();
        if (!UpdateQuietly(*object, values, done.changed, done.old))
            return nullptr;
        done.kind = InsertStep::kChanged;
        done.object = object;
        return object;
    }
    if (object) {
        // A tombstone comes back with its record number; what the values do not name keeps
        // its old value.
        fresh.reset();
        object->Removed = false;
        PrepareUpdate(*object, values, nullptr, &done.old);
        if (!Store(*object)) {
            object->ApplyValues(done.old);
            object->Removed = true;
            Refile(*object);
            return nullptr;
        }
        done.kind = InsertStep::kRevived;
    } else {
        if (nextRecordNumber_ > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            return nullptr;
        fresh->RecordNumber = static_cast<int32_t>(nextRecordNumber_);
        object = fresh.get();
        const uint32_t slot = NewSlot(nextRecordNumber_++, object->Uid.View());
        slotOf_.emplace(object, slot);
        slots_[slot].object = std::move(fresh);
        ++made_;
        index_.File(slot, *object);
        // Writing the object may insert objects here too (the class registry stores the
        // descriptions of its own classes while it writes its first record).
        if (!Store(*object)) {
            Erase(slot);
            return nullptr;
        }
        done.kind = InsertStep::kFresh;
    }
    done.object = object;
    return object;
}

void TwStorageContainer::Announce(InsertStep& done) {
    switch (done.kind) {
        case InsertStep::kFresh:
        case InsertStep::kRevived:
            NotifyInserted(*done.object);
            break;
        case InsertStep::kChanged:
            if (!done.changed.IsEmpty())
                NotifyChanged(*done.object, done.old, done.changed);
            break;
        case InsertStep::kNothing:
            break;
    }
}

void TwStorageContainer::Undo(InsertStep& done) {
    TwContainerObject* object = done.object;
    switch (done.kind) {
        case InsertStep::kFresh:
            if (const uint32_t slot = FindSlot(object->Uid.View());
                slot != kNoSlot && slots_[slot].object.get() == object) {
                Erase(slot);
            }
            break;
        case InsertStep::kRevived:
            object->ApplyValues(done.old);
            object->Removed = true;
            Refile(*object);
            break;
        case InsertStep::kChanged:
            object->ApplyValues(done.old);
            Refile(*object);
            break;
        case InsertStep::kNothing:
            break;
    }
    done.kind = InsertStep::kNothing;
}

bool TwStorageContainer::Remove(const ZepString&, TwObject* object) {
    TwContainerObject* own = Own(object);
    return own && Remove(*own, true);
}

bool TwStorageContainer::Remove(TwContainerObject& object, bool keep) {
    if (loadError_ != kStorageOk)
        return false;
    // The stream goes first: listeners are told only of a removal that is kept.
    const int removed = storage_->RemoveStream(StreamName(object));
    if (removed != kStorageOk && removed != kStorageNotFound)
        return false;
    listeners_.ForEach([&](TwLayerListener* l) { l->Removed(&object); });
    if (keep) {
        object.Removed = true;
        return true;
    }
    if (object.Locked) {
        object.Locked = false;
        --lockedObjects_;
    }
    if (const uint32_t slot = FindSlot(object.Uid.View());
        slot != kNoSlot && slots_[slot].object.get() == &object) {
        Erase(slot);
    }
    return true;
}

void TwStorageContainer::GetValues(const TwObject* object, const TwSequence* names,
                                   TwSequence& out) {
    if (object)
        object->GetValues(out, names);
}

std::unique_ptr<TwContainerCursor> TwStorageContainer::OpenCursor(const TwPropertySetQuery*) {
    std::vector<uint32_t> slots;
    slots.reserve(live_);
    // The newest first, the order callers have always seen a walk in.
    for (uint32_t slot = static_cast<uint32_t>(slots_.size()); slot-- > 0;) {
        if (slots_[slot].record != 0)
            slots.push_back(slot);
    }
    UseMany(slots);
    return std::make_unique<Cursor>(*this, std::move(slots));
}

std::unique_ptr<TwContainerCursor> TwStorageContainer::OpenPeriodCursor(const DateTime& from,
                                                                        const DateTime& to) {
    if (!index_.Active())
        return OpenCursor(nullptr);
    std::vector<uint32_t> found;
    index_.Collect(from, to, found);
    UseMany(found);
    return std::make_unique<Cursor>(*this, std::move(found));
}

void TwStorageContainer::Refile(const TwContainerObject& object) {
    if (const uint32_t slot = SlotOf(object); slot != kNoSlot && index_.IsFiled(slot))
        index_.File(slot, object);
}

void TwStorageContainer::NotifyChanged(TwContainerObject& object, const TwSequence& old,
                                       const TwSequence& changed) {
    listeners_.ForEach([&](TwLayerListener* l) { l->Changed(&object, old, changed); });
}

void TwStorageContainer::NotifyInserted(TwContainerObject& object) {
    listeners_.ForEach([&](TwLayerListener* l) { l->Inserted(&object); });
}

bool TwStorageContainer::LockContainer() {
    if (lockedObjects_ != 0 || containerLocked_)
        return false;
    containerLocked_ = true;
    return true;
}

bool TwStorageContainer::LockObject(TwContainerObject& object) {
    if (containerLocked_ || object.Locked)
        return false;
    object.Locked = true;
    ++lockedObjects_;
    return true;
}

void TwStorageContainer::UnlockObject(TwContainerObject& object) {
    if (!object.Locked)
        return;
    object.Locked = false;
    --lockedObjects_;
}
