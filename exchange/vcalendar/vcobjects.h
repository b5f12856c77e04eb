// TwVCObjects: the common base of the vCalendar and vCard converters. It owns the list of
// top-level vObjects a converter parsed or built, turns text from memory or a stream into that
// list and the list back into text, reports progress, and offers the helpers both converters
// share: the keyword tables, reading a property's text with its CHARSET, adding a text property
// with the ENCODING it needs, and finding the "X-NAME" companion of a property by its "X-KEY".
//
//   TwVCalendarConverter c(0);
//   if (c.ParseMemory(text.data(), text.size()))
//       c.ReadEvents(cursor);
//
// Outside text is bounded: a whole text above the file limit is refused before parsing, and a
// value above the value limit reads as absent (TwExchangeLimits).
#pragma once

#include <cstdint>
#include <string>

#include "exchange/vobject/vobject.h"
#include "platform/base/datastream.h"
#include "platform/obj/zepstring.h"

// Where converters report progress (the desktop's status indicator or a test's recorder).
class TwProgressIndicator {
  public:
    virtual ~TwProgressIndicator() = default;
    virtual void Start(const ZepString& text, uint32_t range) = 0;
    virtual void SetValue(const ZepString& text, uint32_t value) = 0;
    virtual void End() = 0;
};

// Size caps for outside text; the import command takes them from the settings.
struct TwExchangeLimits {
    uint64_t maxFileBytes = 64u << 20;  // a whole file or dropped text
    uint32_t maxValueBytes = 1u << 20;  // one property value
};

// One row of a keyword table; a table ends with a row whose name is null.
struct TwVCCode {
    const char* name;
    uint16_t code;
};

extern const TwVCCode kTwVCClassTable[];
extern const TwVCCode kTwVCStatusTable[];  // item STATUS and ATTENDEE STATUS
extern const TwVCCode kTwVCRoleTable[];
extern const TwVCCode kTwVCTaskStateTable[];
extern const TwVCCode kTwVCCompletionTable[];
extern const TwVCCode kTwVCBusyTypeTable[];
extern const TwVCCode kTwVCWeekDayTable[];
extern const TwVCCode kTwVCWeekNumberTable[];
extern const TwVCCode kTwVCAlarmTable[];

// The text encoding a CHARSET name selects, 1 for names it does not know.
uint16_t TwVCCharsetEncoding(const char* name);

class TwVCObjects {
  public:
    explicit TwVCObjects(int32_t flavour);
    ~TwVCObjects();
    TwVCObjects(const TwVCObjects&) = delete;
    TwVCObjects& operator=(const TwVCObjects&) = delete;

    int32_t GetFlavour() const { return flavour_; }
    VObject* GetObjects() const { return objects_; }
    void SetLimits(const TwExchangeLimits& limits) { limits_ = limits; }
    const TwExchangeLimits& GetLimits() const { return limits_; }

    // False for a null text, a text above the file limit or one that does not parse.
    bool ParseMemory(const char* text, size_t length);
    // Everything from the stream's position to its end.
    bool ParseStream(DataStream& stream);
    // The whole list as text; empty when the list is.
    std::string WriteMemory();
    // False when writing failed or the stream reports an error.
    bool WriteStream(DataStream& stream);

    void SetProgress(TwProgressIndicator* indicator, const ZepString& text, uint32_t scale,
                     uint32_t offset);
    void IndicateProgress(uint64_t position, uint64_t length);

    // Takes over every object of `list`; objects without properties are freed.
    void AppendObjects(VObject* list);
    // Appends `object` to `parent` when it has a property; otherwise frees it. Null when freed.
    static VObject* AddSubObject(VObject* parent, VObject* object);

    static bool IsStringValue(VObject* o);
    // The 8-bit form of a string value; false for anything else or a value above the limit.
    bool GetNarrowValue(VObject* o, std::string& out) const;
    // The property's text in Unicode through its CHARSET; empty without a string value.
    ZepString GetString(VObject* o) const;
    // The first property of that name (any case); false and `out` untouched when none.
    bool GetPropertyString(const char* name, VObject* o, ZepString& out) const;
    // Adds a text property in encoding 1, marked quoted-printable when it holds a control
    // byte; nothing for an empty value.
    VObject* AddStringProperty(VObject* o, const char* name, const ZepString& value) const;

    static bool NameToCode(const std::string& name, const TwVCCode* table, uint16_t& code);
    static bool CodeToName(uint16_t code, const TwVCCode* table, ZepString& name);
    static const char* CodeToName(uint16_t code, const TwVCCode* table);

    // The first property named `name` whose "X-KEY" parameter has the key's text.
    VObject* FindByKey(const ZepString& key, VObject* o, const char* name) const;

  protected:
    int32_t flavour_;
    int32_t linkKey_ = 0;

  private:
    TwProgressIndicator* indicator_ = nullptr;
    ZepString progressText_;
    uint32_t scale_ = 0;
    uint32_t offset_ = 0;
    VObject* objects_ = nullptr;
    TwExchangeLimits limits_;
};
