/*
 * Turns resource records into lookup tables and answers label and key questions from them. Both
 * readers follow one pattern: a flags word, a count, then nested records whose own flags tell
 * which fields are present. A damaged nested record raises ResourceError, and the reader then
 * drops what it had gathered. Lookups run from the last element to the first, so among duplicates
 * the later one wins. The process-wide tables are static locals, loaded once, and the pointers
 * handed out refer into them.
 */
#include "options/propertydescriptors.h"

#include <memory>

#include "datastore/moduleresources.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twsequence.h"
#include "platform/base/resourcemanager.h"
#include "platform/base/resourcerecord.h"

namespace {

// Field bits by position, reused at each level: the first bit means "has entries" in a table's own
// flags, but "has a label" or "has a pattern" in a nested record.
constexpr uint16_t kHasFirst = 0x1;
constexpr uint16_t kHasSecond = 0x2;
constexpr uint16_t kHasThird = 0x4;
constexpr uint16_t kHasFourth = 0x8;

ZepString Text(const ResourceReader::String& s) {
    return ZepString(s.text, kTextEncodingUtf8);
}

// The data of the nested record at `offset` (after its header) and the bytes it takes.
std::span<const uint8_t> NestedData(const ResourceReader& in, size_t offset, size_t& taken) {
    // Throws instead of returning empty, because the caller cannot find the next record without a
    // valid length. `taken` covers header and data.
    const std::span<const uint8_t> nested = in.Nested(offset);
    const auto header = ResourceHeader::Parse(nested);
    if (!header || header->headerLength > nested.size())
        throw ResourceError("damaged nested record");
    taken = header->totalLength;
    return nested.subspan(header->headerLength);
}

// The data of record (type, number) of `module`; empty when there is none.
std::span<const uint8_t> RecordData(const ResourceManager* module, uint16_t type, uint16_t number) {
    if (!module)
        return {};
    // Failures give an empty span here, not an exception: the constructors call this outside the
    // try block of Read, and Read treats empty data as an empty table.
    const std::span<const uint8_t> record = module->Find(type, number);
    const auto header = ResourceHeader::Parse(record);
    if (!header || header->headerLength > record.size())
        return {};
    return record.subspan(header->headerLength);
}

std::string Narrow(const ZepString& s) {
    return s.ToUtf8();
}

}  // namespace

TwItemPropertyList::TwItemPropertyList(const ResourceManager* module, uint16_t number) {
    Read(RecordData(module, kTwResClassPropertyList, number));
}

TwItemPropertyList::TwItemPropertyList(std::span<const uint8_t> data) {
    Read(data);
}

void TwItemPropertyList::Read(std::span<const uint8_t> data) {
    if (data.empty())
        return;
    try {
        const ResourceReader in(data);
        const uint16_t flags = in.Word(0);
        if (!(flags & kHasFirst))
            return;
        // The count sits at byte 2 and the first nested record at byte 4. Records of 20 and 24
        // bytes in total therefore start at 4 and 24, and the next would start at 48.
        const uint16_t count = in.Word(2);
        size_t offset = 4;
        for (uint16_t i = 0; i < count; ++i) {
            size_t taken = 0;
            const ResourceReader entry(NestedData(in, offset, taken));
            offset += taken;
            const uint16_t entryFlags = entry.Word(0);
            size_t at = 2;
            Entry e;
            // An absent field takes no space. Without a label the property name starts right at
            // byte 2, so the order of these tests must follow the order in the record.
            if (entryFlags & kHasFirst) {
                const auto label = entry.ReadString(at);
                e.label = Text(label);
                at += label.size;
            }
            if (entryFlags & kHasSecond)
                e.propertyName = Text(entry.ReadString(at));
            entries_.push_back(std::move(e));
        }
    } catch (const ResourceError&) {
        entries_.clear();  // a damaged list offers nothing rather than a part
    }
}

const TwItemPropertyList* TwItemPropertyList::ForType(const ZepString& itemType) {
    if (itemType == ZepString(u"Task")) {
        // Each list is loaded when its type is first asked for, and the result is kept even if it
        // came out empty.
        static const TwItemPropertyList tasks(TwModuleResources(), kTwResTaskProperties);
        return &tasks;
    }
    if (itemType == ZepString(u"Event")) {
        static const TwItemPropertyList events(TwModuleResources(), kTwResEventProperties);
        return &events;
    }
    return nullptr;
}

ZepString TwItemPropertyList::GetLabel(const ZepString& propertyName) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->propertyName == propertyName)
            return it->label;
    return ZepString(kResourceNotFound);
}

// When two properties share a label, the later entry's name is returned, so going from name to
// label and back need not give the starting name.
ZepString TwItemPropertyList::GetPropertyName(const ZepString& label) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->label == label)
            return it->propertyName;
    return ZepString(kResourceNotFound);
}

ZepString TwGetItemPropertyLabel(const ZepString& itemType, const ZepString& propertyName) {
    const TwItemPropertyList* list = TwItemPropertyList::ForType(itemType);
    return list ? list->GetLabel(propertyName) : ZepString(kResourceNotFound);
}

ZepString TwGetItemPropertyName(const ZepString& itemType, const ZepString& label) {
    const TwItemPropertyList* list = TwItemPropertyList::ForType(itemType);
    return list ? list->GetPropertyName(label) : ZepString(kResourceNotFound);
}

void TwPropertyDescriptor::GetLabels(TwSequence& out) const {
    // Inserting at the current length keeps whatever `out` already held in front of the labels.
    for (const ZepString& label : labels)
        out.InsertCopy(out.GetLength(), &label);
}

// With keys 1, 5, 1 and two labels, key 1 is met first at position 2, which has no label, so the
// answer is "Not found" and position 0 is not tried.
ZepString TwPropertyDescriptor::GetLabel(uint16_t key) const {
    // Keys and labels pair by position; a key without a label answers like no key.
    for (size_t i = keys.size(); i-- > 0;)
        if (keys[i] == key)
            return i < labels.size() ? labels[i] : ZepString(kResourceNotFound);
    return ZepString(kResourceNotFound);
}

// A result of 0 is ambiguous: it is also what a label paired with key 0 gives.
uint16_t TwPropertyDescriptor::GetKey(const ZepString& label) const {
    for (size_t i = labels.size(); i-- > 0;)
        if (labels[i] == label)
            return i < keys.size() ? keys[i] : 0;
    return 0;
}

bool TwPropertyDescriptor::Matches(std::string_view propertyName) const {
    return TwWildcardMatch(pattern, propertyName);
}

bool TwWildcardMatch(std::string_view pattern, std::string_view text) {
    // Greedy with one backtrack point: linear enough for the short names matched here.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a '*' in the pattern acts as a
        // wildcard even where the text itself has one.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Lets the last star swallow one more character and retries after it. For "*Date" and
            // "DueDate", D matches, 'a' fails against 'u', and the retries move mark from 0 to 1,
            // 2 and 3, where "Date" fits to the end.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars, which may match nothing, can remain in the pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

TwPropertyDescriptorTable::TwPropertyDescriptorTable(const ResourceManager* module,
                                                     uint16_t number) {
    Read(RecordData(module, kTwResClassDescriptorTable, number));
}

TwPropertyDescriptorTable::TwPropertyDescriptorTable(std::span<const uint8_t> data) {
    Read(data);
}

void TwPropertyDescriptorTable::Read(std::span<const uint8_t> data) {
    if (data.empty())
        return;
    try {
        const ResourceReader in(data);
        if (!(in.Word(0) & kHasFirst))
            return;
        const uint16_t count = in.Word(2);
        size_t offset = 4;
        for (uint16_t i = 0; i < count; ++i) {
            size_t taken = 0;
            const ResourceReader d(NestedData(in, offset, taken));
            offset += taken;
            const uint16_t flags = d.Word(0);
            size_t at = 2;
            TwPropertyDescriptor descriptor;
            // Fields follow in bit order: pattern, item types, labels, keys. With only the first
            // and fourth bits set, the key count comes straight after the pattern.
            if (flags & kHasFirst) {
                const auto s = d.ReadString(at);
                descriptor.pattern = std::string(s.text);
                at += s.size;
            }
            if (flags & kHasSecond) {
                const auto s = d.ReadString(at);
                descriptor.itemTypes = std::string(s.text);
                at += s.size;
            }
            if (flags & kHasThird) {
                const uint16_t n = d.Word(at);
                at += 2;
                // Labels and keys carry separate counts, and nothing here makes them equal;
                // GetLabel and GetKey check the other vector's size for that reason.
                for (uint16_t k = 0; k < n; ++k) {
                    const auto s = d.ReadString(at);
                    descriptor.labels.push_back(Text(s));
                    at += s.size;
                }
            }
            if (flags & kHasFourth) {
                const uint16_t n = d.Word(at);
                at += 2;
                for (uint16_t k = 0; k < n; ++k, at += 2)
                    descriptor.keys.push_back(d.Word(at));
            }
            descriptors_.push_back(std::move(descriptor));
        }
    } catch (const ResourceError&) {
        descriptors_.clear();
    }
}

const TwPropertyDescriptorTable& TwPropertyDescriptorTable::Get() {
    static const TwPropertyDescriptorTable table(TwModuleResources(), kTwResDescriptorTable);
    return table;
}

const TwPropertyDescriptor* TwPropertyDescriptorTable::Find(const ZepString& itemType,
                                                            const ZepString& propertyName) const {
    std::string name = Narrow(propertyName);
    // Removes one '!' only, so "!Priority" and "Priority" find the same descriptor.
    if (!name.empty() && name.front() == '!')
        name.erase(0, 1);
    const std::string type = Narrow(itemType);
    // An empty type must skip this pass, since an empty string is found in any string and would
    // match every descriptor. The names are searched as a substring, which lets one descriptor
    // list several types but needs names that are not part of one another.
    if (!type.empty()) {
        for (auto it = descriptors_.rbegin(); it != descriptors_.rend(); ++it)
            if (it->itemTypes.find(type) != std::string::npos && it->Matches(name))
                return &*it;
    }
    // Runs only after the typed pass found nothing, so a descriptor naming the type beats a
    // generic one wherever either stands in the table.
    for (auto it = descriptors_.rbegin(); it != descriptors_.rend(); ++it)
        if (it->itemTypes.empty() && it->Matches(name))
            return &*it;
    return nullptr;
}

const TwPropertyDescriptor* TwFindPropertyDescriptor(const ZepString& itemType,
                                                     const ZepString& propertyName) {
    return TwPropertyDescriptorTable::Get().Find(itemType, propertyName);
}
