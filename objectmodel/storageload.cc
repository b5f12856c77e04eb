// How a stored container loads its storage, and makes an object from its stream when the
// object is first used (storagecontainer.h).
#include "objectmodel/storagecontainer.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/rowpipe.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twobjectclass.h"
#include "platform/base/spanreadstream.h"
#include "platform/base/storagefile.h"

namespace {

// Texts up to this length are shared between the objects that load them.
constexpr size_t kSharedTextLength = 64;
// Distinct texts remembered for sharing.
constexpr size_t kSharedTextsKept = 4096;
// Storages of this many streams or more are loaded by several threads.
constexpr size_t kHelpedLoad = 16384;

// Threads that read records beside the one that reads the storage: the storage is read at
// the pace of one thread, and reading the records takes about two.
size_t HelperCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 4 ? 3 : cores >= 3 ? 2 : 1;
}

// Bytes a row of a large storage takes, most often: its name and its stream.
constexpr size_t kRowBytes = 128;

// What a load made of one row of the storage.
struct RowRead {
    uint32_t number = 0;  // its record number; 0 for a stream that holds none of our records
    bool whole = false;   // the record read whole
    uint32_t keyAt = 0;   // its Uid, in the batch's keys
    uint32_t keyLength = 0;
    uint64_t hash = 0;  // of the Uid
    TwDateSpans::Placement placed;
};

// What a load made of a batch of rows.
struct Decoded {
    static constexpr size_t kAll = static_cast<size_t>(-1);
    TwPipeVector<RowRead> rows;
    TwPipeVector<char16_t> keys;
    size_t stopAt = kAll;  // the first row that needs the class registry
    void reserve(size_t count) {
        rows.reserve(count);
        keys.reserve(count * 16);
    }
    void clear() {
        rows.clear();
        keys.clear();
        stopAt = kAll;
    }
};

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

// How a value of `type` is read past when its form always has the same length.
TwValueUse FixedFormSkip(const TwType* type) {
    switch (TwFixedFormSize(type)) {
        case 1:
            return TwValueUse::kSkip1;
        case 2:
            return TwValueUse::kSkip2;
        case 4:
            return TwValueUse::kSkip4;
        case 8:
            return TwValueUse::kSkip8;
        default:
            return TwValueUse::kRead;
    }
}

}  // namespace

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
    if (!holdsObjects_)
        return false;
    SpanReadStream stream(bytes);
    // Read as when the container loaded; a record that no longer reads whole, or as another
    // key's, is left out as it would have been then. Made for reading: the clock is not read
    // for the defaults the record replaces.
    bool whole = false;
    ObjectPtr object(static_cast<TwContainerObject*>(
        class_->ToObject(class_->CreateReadingChanges(stream, whole))));
    object->RecordNumber = static_cast<int32_t>(slots_[slot].record);
    if (!whole || object->Uid.View() != uids_.KeyOf(slot))
        return false;
    ShareTexts(*object);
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
    // Each record is read into a scratch object, but for the texts that only the object
    // itself needs: the key and the dates come from it, and a record that would not read
    // whole is found now. What the index reads starts from a new object's, as the record's
    // own will.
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
    // What a thread reads records with, in its own memory. `refusal`, on a helper, tells of
    // a record it must leave.
    struct alignas(64) Reader {
        ObjectPtr scratch;
        std::u16string uid;
        const TwClassDescriptions::Refusal* refusal = nullptr;
    };
    // Reads the record of one row; it touches nothing of the container, so several threads
    // read at once.
    const auto read = [&](Reader& reader, std::string_view name, std::span<const uint8_t> bytes,
                          RowRead& row, TwPipeVector<char16_t>& keys) {
        row = RowRead{};
        // Stream "1" and names that are not record numbers hold none of our records.
        if (name == "1" || !ParseRecordNumber(name, row.number))
            return;
        TwContainerObject* scratch = reader.scratch.get();
        std::u16string& uid = reader.uid;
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
        if (!scratch->ReadChangesPassingOver(stream, uses, uid) ||
            (reader.refusal && reader.refusal->Asked()))
            return;
        const std::u16string_view key = collect ? std::u16string_view(uid) : scratch->Uid.View();
        row.whole = true;
        row.keyAt = static_cast<uint32_t>(keys.size());
        row.keyLength = static_cast<uint32_t>(key.size());
        keys.insert(keys.end(), key.begin(), key.end());
        row.hash = TwUidTable::Hash(key);
        row.placed = index_.Place(*scratch);
    };
    // Takes a row in: one thread at a time, the rows in their order. Written for every row,
    // so on lines of its own.
    struct alignas(64) Taken {
        uint32_t next = 0;
        std::vector<uint32_t> twins;  // slots of a Uid taken before
    } taken;
    taken.next = nextRecordNumber_;
    const auto takeIn = [&](const RowRead& row, const char16_t* keys) {
        if (row.number == 0)
            return;
        // Reserved whether or not the record can be read.
        if (row.number >= taken.next)
            taken.next = row.number + 1;
        if (!row.whole)
            return;
        const uint32_t slot = AppendSlot(row.number);
        // With two objects of one Uid the first loaded stays.
        uids_.KeepFirst(slot, std::u16string_view(keys + row.keyAt, row.keyLength), row.hash,
                        taken.twins);
        index_.File(slot, row.placed);
    };
    // One row read and taken in here.
    Reader here{NewObject(), {}, nullptr};
    Decoded one;
    one.reserve(1);
    one.rows.emplace_back();
    const auto readHere = [&](std::string_view name, std::span<const uint8_t> bytes) {
        one.keys.clear();
        read(here, name, bytes, one.rows[0], one.keys);
        takeIn(one.rows[0], one.keys.data());
    };

    // A large storage is read by several threads: this one takes the rows from the storage,
    // helpers read the records in them meanwhile and take them in turn by turn, and nothing
    // else touches the container until the helpers have ended. A helper stops at a record
    // that needs the class registry, which belongs to this thread (a record of another
    // Version of its class, or holding one); this thread then reads that record and all
    // after it.
    using Pipe = TwRowPipe<Decoded>;
    std::optional<Pipe> pipe;
    // What this thread writes for every row lies on a line of its own.
    struct alignas(64) Feed {
        Pipe::Batch* filling = nullptr;
    } feed;
    Pipe::Batch*& filling = feed.filling;
    std::vector<std::thread> helpers;
    std::vector<Reader> readers;
    std::mutex failing;
    std::exception_ptr failed;
    // Reads the rows of a batch from `from` on here.
    const auto readBatch = [&](const Pipe::Batch& batch, size_t from) {
        const auto* bytes = batch.bytes.data();
        size_t at = from == 0 ? 0 : batch.rows[from - 1].end;
        for (size_t i = from; i < batch.rows.size(); ++i) {
            const auto [nameEnd, end] = batch.rows[i];
            readHere(std::string_view(reinterpret_cast<const char*>(bytes) + at, nameEnd - at),
                     std::span(bytes + nameEnd, end - nameEnd));
            at = end;
        }
    };
    const auto endHelpers = [&] {
        if (helpers.empty())
            return;
        if (filling && !filling->rows.empty())
            pipe->Hand(filling);
        filling = nullptr;
        pipe->Close();
        for (std::thread& helper : helpers)
            helper.join();
        helpers.clear();
    };
    struct EndHelpers {
        const decltype(endHelpers)& end;
        ~EndHelpers() { end(); }
    } ending{endHelpers};
    // Ends the helpers and reads here what they left.
    const auto takeOver = [&] {
        endHelpers();
        if (failed)
            std::rethrow_exception(failed);
        if (!pipe)
            return;
        const std::deque<Pipe::Batch*> left = pipe->Left();
        for (size_t i = 0; i < left.size(); ++i)
            readBatch(*left[i], i == 0 ? left[i]->decoded.stopAt : 0);
        pipe.reset();
    };
    // Reads the records of a batch taken from the pipe, then takes in what is read in turn.
    // `refusal`, on a helper, stops the batch at a record that needs the class registry.
    const auto readFull = [&](Reader& reader, const TwClassDescriptions::Refusal* refusal,
                              Pipe::Batch* batch) {
        Decoded& decoded = batch->decoded;
        decoded.rows.resize(batch->rows.size());
        const auto* bytes = batch->bytes.data();
        size_t at = 0;
        for (size_t i = 0; i < batch->rows.size(); ++i) {
            const auto [nameEnd, end] = batch->rows[i];
            const std::string_view name(reinterpret_cast<const char*>(bytes) + at, nameEnd - at);
            at = end;
            read(reader, name, std::span(bytes + nameEnd, end - nameEnd), decoded.rows[i],
                 decoded.keys);
            if (refusal && refusal->Asked()) {
                decoded.stopAt = i;
                break;
            }
        }
        for (Pipe::Batch* next = pipe->Read(batch); next;) {
            const Decoded& rows = next->decoded;
            const size_t count = std::min(rows.stopAt, rows.rows.size());
            // The Uid table is far larger than a cache: each key's place is asked for some
            // rows ahead.
            constexpr size_t kAhead = 8;
            for (size_t i = 0; i < std::min(count, kAhead); ++i)
                uids_.Prefetch(rows.rows[i].hash);
            for (size_t i = 0; i < count; ++i) {
                if (i + kAhead < count)
                    uids_.Prefetch(rows.rows[i + kAhead].hash);
                takeIn(rows.rows[i], rows.keys.data());
            }
            if (rows.stopAt != Decoded::kAll) {
                pipe->Stop();
                break;
            }
            next = pipe->TakenIn(next);
        }
    };
    const auto help = [&](Reader& reader) {
        TwClassDescriptions::Refusal refusal;
        reader.refusal = &refusal;
        // No exception leaves the thread: the first stops the pipe, and is thrown again once
        // the helpers have ended.
        try {
            while (Pipe::Batch* batch = pipe->TakeFull())
                readFull(reader, &refusal, batch);
        } catch (...) {
            {
                std::lock_guard lock(failing);
                if (!failed)
                    failed = std::current_exception();
            }
            pipe->Stop();
        }
    };

    index_.BeginBulk();
    loadError_ = storage_->ReadAllStreams(
        [&](std::string_view name, std::span<const uint8_t> bytes) {
            if (helpers.empty()) {
                readHere(name, bytes);
                return;
            }
            auto& into = filling->bytes;
            into.insert(into.end(), name.begin(), name.end());
            const auto nameEnd = static_cast<uint32_t>(into.size());
            into.insert(into.end(), bytes.begin(), bytes.end());
            filling->rows.push_back({nameEnd, static_cast<uint32_t>(into.size())});
            if (filling->rows.size() < Pipe::kRows)
                return;
            pipe->Hand(filling);
            // While the helpers are behind (descheduled on a busy machine), this thread reads
            // a batch itself rather than wait.
            for (;;) {
                bool full = false;
                Pipe::Batch* batch = pipe->TakeEmptyOrFull(full);
                if (!batch) {
                    filling = nullptr;
                    takeOver();
                    return;
                }
                if (!full) {
                    filling = batch;
                    return;
                }
                readFull(here, nullptr, batch);
            }
        },
        [&](size_t most) {
            // Room that is never used is never touched, so it costs no memory.
            slots_.reserve(most);
            uids_.Reserve(most, most * 8);
            index_.Reserve(most);
            if (most < kHelpedLoad)
                return;
            pipe.emplace(most, kRowBytes);
            filling = pipe->TakeEmpty();
            const size_t count = HelperCount();
            readers.reserve(count);
            for (size_t i = 0; i < count; ++i)
                readers.push_back(Reader{NewObject(), {}, nullptr});
            for (Reader& reader : readers) {
                try {
                    helpers.emplace_back(help, std::ref(reader));
                } catch (const std::system_error&) {
                    break;  // as many as there are to be had
                }
            }
            if (helpers.empty()) {
                filling = nullptr;  // no thread to be had: this one reads it all
                pipe.reset();
            }
        });
    takeOver();
    nextRecordNumber_ = taken.next;
    index_.EndBulk();
    uids_.Fit();
    for (uint32_t slot : taken.twins)
        Erase(slot);
}
