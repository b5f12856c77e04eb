// Labels of schedule item properties, loaded from the module's resources: the displayable
// properties of tasks and events (TwItemPropertyList, resources 318 and 319) and the value tables
// of enumerated properties (TwPropertyDescriptor, all of them in the table of resource 300). Both
// tables are read on first use and kept until unload; a damaged resource gives an empty table.
//
//   TwItemPropertyList::ForType(u"Task")->GetLabel(u"DueDate");     // "Due"
//   const TwPropertyDescriptor* d = TwFindPropertyDescriptor(u"Event", u"!Priority");
//   d->GetLabel(1);                                                  // "Highest"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/obj/zepstring.h"

class ResourceManager;
class TwSequence;

// Resource numbers and classes of the tables.
inline constexpr uint16_t kTwResDescriptorTable = 300;
inline constexpr uint16_t kTwResTaskProperties = 318;
inline constexpr uint16_t kTwResEventProperties = 319;
inline constexpr uint16_t kTwResClassDescriptor = 501;
inline constexpr uint16_t kTwResClassDescriptorTable = 502;
inline constexpr uint16_t kTwResClassPropertyEntry = 508;
inline constexpr uint16_t kTwResClassPropertyList = 509;

class TwItemPropertyList {
  public:
    struct Entry {
        ZepString label;
        ZepString propertyName;
    };

    // Reads the record (class 509) `number` of `module`; empty when it is missing or damaged.
    TwItemPropertyList(const ResourceManager* module, uint16_t number);
    // From the bytes of a record's data (after its header), for tests of the layout.
    explicit TwItemPropertyList(std::span<const uint8_t> data);

    // The list of "Task" or "Event" from the module's resources; null for any other name.
    static const TwItemPropertyList* ForType(const ZepString& itemType);

    const std::vector<Entry>& Entries() const { return entries_; }
    // Searched from the last entry; "Not found" when none.
    ZepString GetLabel(const ZepString& propertyName) const;
    ZepString GetPropertyName(const ZepString& label) const;

  private:
    void Read(std::span<const uint8_t> data);
    std::vector<Entry> entries_;
};

// "Not found" when the item type has no list.
ZepString TwGetItemPropertyLabel(const ZepString& itemType, const ZepString& propertyName);
ZepString TwGetItemPropertyName(const ZepString& itemType, const ZepString& label);

class TwPropertyDescriptor {
  public:
    std::string itemTypes;  // item type names it applies to; empty = any
    std::string pattern;    // property name, '*' standing for any text
    std::vector<uint16_t> keys;
    std::vector<ZepString> labels;  // label i belongs to key i

    // Appends every label, in order, to a sequence of UString.
    void GetLabels(TwSequence& out) const;
    // The label of the last equal key; "Not found" when none.
    ZepString GetLabel(uint16_t key) const;
    // The key of the last equal label; 0 when none.
    uint16_t GetKey(const ZepString& label) const;
    bool Matches(std::string_view propertyName) const;
};

class TwPropertyDescriptorTable {
  public:
    TwPropertyDescriptorTable(const ResourceManager* module, uint16_t number);
    explicit TwPropertyDescriptorTable(std::span<const uint8_t> data);

    // The table of resource 300 of the module's resources.
    static const TwPropertyDescriptorTable& Get();

    const std::vector<TwPropertyDescriptor>& Descriptors() const { return descriptors_; }
    // Last to first, a descriptor naming `itemType` first (when it is not empty), then a
    // generic one; a leading '!' of the name is ignored. Null when none matches.
    const TwPropertyDescriptor* Find(const ZepString& itemType,
                                     const ZepString& propertyName) const;

  private:
    void Read(std::span<const uint8_t> data);
    std::vector<TwPropertyDescriptor> descriptors_;
};

// '*' matches any text (also none); every other character itself.
bool TwWildcardMatch(std::string_view pattern, std::string_view text);

const TwPropertyDescriptor* TwFindPropertyDescriptor(const ZepString& itemType,
                                                     const ZepString& propertyName);
