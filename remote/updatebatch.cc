#include "remote/updatebatch.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "objectmodel/voidtype.h"
#include "platform/base/memorystream.h"
#include "platform/obj/textencoding.h"

namespace {

// Lists other than byte lists hold at most this many elements on the wire (as in zepstream.cc).
constexpr uint32_t kMaxListElements = 0xFFFF;
// The most a batch reserves ahead from its first record, so that an unusually large first
// record cannot reserve room for thousands like it; beyond this the buffer grows as it fills.
constexpr size_t kMaxReserveAhead = 4u << 20;

class BatchWriter {
  public:
    explicit BatchWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Write(const TwSequence& updates) {
        const size_t count = updates.GetLength();
        PutU32(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            const size_t before = out_.size();
            WriteUpdate(updates.At<TwPropertySetUpdate>(i));
            if (i == 0 && count > 1) {
                // Records of one batch are much alike: room for the rest, once, with a margin.
                const size_t rest = (out_.size() - before) * (count - 1);
                out_.reserve(out_.size() + std::min(rest + rest / 4, kMaxReserveAhead));
            }
        }
    }

  private:
    void WriteUpdate(const TwPropertySetUpdate& update) {
        PutText(update.Uid.View());
        PutU16(update.Type);
        const size_t count = update.Values.GetLength();
        PutU32(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            const auto& value = update.Values.At<TwPropertyValue>(i);
            PutText(value.PropertyName.View());
            PutText(value.Value.GetType()->GetName().View());
            // One stream for every value: emptied, not made anew.
            valueBytes_.Clear();
            valueBytes_.ResetStatus();
            value.Value.WriteBytes(valueBytes_);
            const std::vector<uint8_t>& bytes = valueBytes_.Bytes();
            PutU32(static_cast<uint32_t>(bytes.size()));
            out_.insert(out_.end(), bytes.begin(), bytes.end());
        }
    }

    void PutU16(uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        out_.insert(out_.end(), b, b + 2);
    }
    void PutU32(uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        out_.insert(out_.end(), b, b + 4);
    }
    // A 32-bit byte count and the UTF-8 bytes. ASCII, the usual case, is its own UTF-8 and is
    // narrowed in place; anything else goes through the one UTF-8 encoder.
    void PutText(std::u16string_view text) {
        size_t ascii = 0;
        while (ascii < text.size() && text[ascii] < 0x80)
            ++ascii;
        if (ascii == text.size()) {
            PutU32(static_cast<uint32_t>(text.size()));
            out_.insert(out_.end(), text.begin(), text.end());  // each unit narrowed
            return;
        }
        const std::string utf8 = EncodeText(text, kTextEncodingUtf8);
        PutU32(static_cast<uint32_t>(utf8.size()));
        out_.insert(out_.end(), utf8.begin(), utf8.end());
    }

    std::vector<uint8_t>& out_;
    MemoryStream valueBytes_{64, 64};
};

// What the previous record held at one value position: records of a batch mostly repeat their
// names and types there, so a name equal to it shares its text and type instead of decoding and
// looking it up again. Only within one read: the bytes live in the frame being read.
struct Remembered {
    bool seen = false;
    std::string_view nameBytes;
    ZepString name;
    std::string_view typeBytes;
    TwType* type = nullptr;
};

class BatchReader {
  public:
    explicit BatchReader(ZepStream& in) : in_(in) {}

    bool Read(TwSequence& updates) {
        uint32_t count = 0;
        if (!ReadCount(count))
            return false;
        updates.Clear();
        updates.SetLength(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!ReadUpdate(updates.At<TwPropertySetUpdate>(i)))
                return false;
        }
        return true;
    }

  private:
    // A list's count: every element takes at least one byte, and lists are 16-bit.
    bool ReadCount(uint32_t& count) {
        if (!in_.ReadU32(count))
            return false;
        if (count > in_.Remaining() || count > kMaxListElements) {
            in_.Fail();
            return false;
        }
        return true;
    }

    bool ReadUpdate(TwPropertySetUpdate& update) {
        std::string_view uid;
        uint32_t count = 0;
        if (!in_.ReadString(uid) || !in_.ReadU16(update.Type) || !ReadCount(count))
            return false;
        update.Uid = ZepString(uid, kTextEncodingUtf8);
        update.Values.SetLength(count);
        if (remembered_.size() < count)
            remembered_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!ReadValue(update.Values.At<TwPropertyValue>(i), remembered_[i]))
                return false;
        }
        return true;
    }

    bool ReadValue(TwPropertyValue& value, Remembered& last) {
        std::string_view name, typeName;
        uint32_t length = 0;
        std::span<const uint8_t> bytes;
        if (!in_.ReadString(name) || !in_.ReadString(typeName) || !in_.ReadU32(length))
            return false;
        if (length > in_.Remaining()) {
            in_.Fail();
            return false;
        }
        in_.ReadBytes(length, bytes);
        if (!last.seen || name != last.nameBytes) {
            last.nameBytes = name;
            last.name = ZepString(name, kTextEncodingUtf8);
        }
        if (!last.seen || typeName != last.typeBytes) {
            last.typeBytes = typeName;
            last.type = TwType::FindByName(ZepString(typeName, kTextEncodingUtf8));
        }
        last.seen = true;
        value.PropertyName = last.name;
        // A type this process does not know, or bytes its type cannot read, arrive as empty.
        if (last.type && last.type != TwVoidType::Instance()) {
            TwAny read(last.type);
            if (read.ReadBytes(bytes))
                value.Value = std::move(read);
        }
        return true;
    }

    ZepStream& in_;
    std::vector<Remembered> remembered_;
};

}  // namespace

void TwWriteUpdateBatch(ZepStream& stream, const TwSequence& updates) {
    BatchWriter(stream.Output()).Write(updates);
}

bool TwReadUpdateBatch(ZepStream& stream, TwSequence& updates) {
    return !stream.Failed() && BatchReader(stream).Read(updates);
}

void TwMarshalUpdateBatch(void* slot, ZepStream& stream, int mode) {
    auto& batch = *static_cast<TwUpdateBatchSlot*>(slot);
    if (mode == kZepMarshal) {
        TwWriteUpdateBatch(stream, batch.Records());
        return;
    }
    batch.borrowed = nullptr;
    TwReadUpdateBatch(stream, batch.own);
}
