// How a stored container loads its storage, and makes an object from its stream when the
// object is first used (storagecontainer.h).
#include "objectmodel/storagecontainer.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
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
    ObjectPtr object = NewObject();
    if (!object)
        return false;
    object->RecordNumber = static_cast<int32_t>(slots_[slot].record);
    SpanReadStream stream(bytes);
    // Read as when the container loaded; a record that no longer reads whole, or as another
    // key's, is left out as it would have been then.
    if (!object->ReadChanges(stream) || object->Uid.View() != uids_.KeyOf(slot))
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
    // Each record is read into one scratch object, but for the texts that only the object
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
    // What a thread reads records with, in its own memory: the threads write nothing near
    // each other while both run. `refusal`, on the helper, tells of a record it must leave.
    struct Reader {
        ObjectPtr scratch;
        std::u16string uid;
        const TwClassDescriptions::Refusal* refusal = nullptr;
    };
    const auto read = [&](Reader& reader, uint32_t number, std::span<const uint8_t> bytes) {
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
        const uint32_t slot = AppendSlot(number);
        uids_.Keep(slot, collect ? uid : scratch->Uid.View());
        index_.File(slot, *scratch);
    };

    // A large storage is read by two threads: this one takes the rows from the storage, a
    // helper reads the records in them meanwhile, and nothing else touches the container
    // until the helper has ended. The helper stops at a record that needs the class
    // registry, which belongs to this thread (a record of another Version of its class, or
    // holding one); this thread then reads that record and all after it.
    std::optional<TwRowPipe> pipe;
    // What this thread writes for every row lies on a line of its own: sharing one with what
    // the helper reads for every record (the uses, the scratch objects) made the two threads
    // pass that line to and fro on each row.
    struct alignas(64) Feed {
        TwRowPipe::Batch* filling = nullptr;
        uint32_t next = 0;
    } feed;
    TwRowPipe::Batch*& filling = feed.filling;
    std::thread helper;
    std::exception_ptr failed;
    std::vector<TwRowPipe::Batch*> left;  // stopped at, from row `leftAt` of the first
    size_t leftAt = 0;
    Reader here{NewObject(), {}, nullptr};
    ObjectPtr helperScratch = NewObject();
    feed.next = nextRecordNumber_;
    uint32_t& next = feed.next;
    const auto readBatch = [&](const TwRowPipe::Batch& batch, size_t from) {
        size_t at = from == 0 ? 0 : batch.rows[from - 1].second;
        for (size_t i = from; i < batch.rows.size(); ++i) {
            const auto [number, end] = batch.rows[i];
            read(here, number, std::span(batch.bytes).subspan(at, end - at));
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
        Reader own{std::move(helperScratch), {}, &refusal};
        bool stopped = false;
        while (TwRowPipe::Batch* batch = pipe->TakeFull()) {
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
                    read(own, number, std::span(batch->bytes).subspan(at, end - at));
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
            if (number >= next)
                next = number + 1;
            if (!helper.joinable()) {
                read(here, number, bytes);
                return;
            }
            filling->bytes.insert(filling->bytes.end(), bytes.begin(), bytes.end());
            filling->rows.emplace_back(number, filling->bytes.size());
            if (filling->rows.size() < TwRowPipe::kRows)
                return;
            pipe->Hand(filling);
            filling = pipe->TakeEmpty();
            if (!filling)
                takeOver();
        },
        [&](size_t most) {
            // Room that is never used is never touched, so it costs no memory.
            slots_.reserve(most);
            uids_.Reserve(most, most * 8);
            index_.Reserve(most);
            if (most < kHelpedLoad)
                return;
            pipe.emplace();
            filling = pipe->TakeEmpty();
            try {
                helper = std::thread(help);
            } catch (const std::system_error&) {
                filling = nullptr;  // no thread to be had: this one reads it all
                pipe.reset();
            }
        });
    takeOver();
    nextRecordNumber_ = next;
    index_.EndBulk();
    // With two objects of one Uid the first loaded stays.
    std::vector<uint32_t> twins;
    uids_.FindKept(twins);
    for (uint32_t slot : twins)
        Erase(slot);
}
