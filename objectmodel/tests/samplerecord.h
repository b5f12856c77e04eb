// A record with a property of every kind, shared by the object model's tests, the object
// stream fuzzer and its benchmark. Header-only so that those programs can include it.
#pragma once

#include "objectmodel/anytype.h"
#include "objectmodel/containerobject.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/registration.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twrecordclass.h"

namespace sample {

// Version of the sample record's class as it is now.
inline constexpr uint32_t kVersion = 1998042101;

class SampleRecord : public TwContainerObject {
    TW_RECORD_CLASS(SampleRecord)
  public:
    static void RegisterProperties(TwObjectClass& c) {
        // The base class registers first, so its properties take the lowest indexes and the ones
        // below follow them.
        TwContainerObject::RegisterProperties(c);
        c.AddProperty(u"Flag", TW_OFFSET_OF(SampleRecord, Flag), TwBoolType::Instance());
        c.AddProperty(u"Small", TW_OFFSET_OF(SampleRecord, Small), TwInt16Type::Instance());
        c.AddProperty(u"Count", TW_OFFSET_OF(SampleRecord, Count), TwUInt16Type::Instance());
        c.AddProperty(u"Mask", TW_OFFSET_OF(SampleRecord, Mask), TwUInt32Type::Instance());
        c.AddProperty(u"Number", TW_OFFSET_OF(SampleRecord, Number), TwInt32Type::Instance());
        c.AddProperty(u"Ratio", TW_OFFSET_OF(SampleRecord, Ratio), TwDoubleType::Instance());
        c.AddProperty(u"Title", TW_OFFSET_OF(SampleRecord, Title), TwUStringType::Instance());
        // Stored in the same C++ type as Title but registered under another property type, so the
        // table and not the member decides how it is handled.
        c.AddProperty(u"Categories", TW_OFFSET_OF(SampleRecord, Categories),
                      TwSplitUStringType::Instance());
        c.AddProperty(u"Day", TW_OFFSET_OF(SampleRecord, Day), TwDateType::Instance());
        c.AddProperty(u"At", TW_OFFSET_OF(SampleRecord, At), TwTimeType::Instance());
        c.AddProperty(u"Start", TW_OFFSET_OF(SampleRecord, Start), TwDateTimeType::Instance());
        c.AddProperty(u"Length", TW_OFFSET_OF(SampleRecord, Length), TwDurationType::Instance());
        c.AddProperty(u"Extra", TW_OFFSET_OF(SampleRecord, Extra), TwAnyType::Instance());
        c.AddProperty(u"Due", TW_OFFSET_OF(SampleRecord, Due),
                      TwDateType::Instance()->GetOptionalType());
        c.AddProperty(u"Days", TW_OFFSET_OF(SampleRecord, Days),
                      TwInt16Type::Instance()->GetSequenceType());
        c.AddProperty(u"Named", TW_OFFSET_OF(SampleRecord, Named), TwPropertyName::StaticClass());
        c.AddProperty(u"Values", TW_OFFSET_OF(SampleRecord, Values),
                      TwPropertyValue::StaticClass()->GetSequenceType());
        // The only property registered here with a flag; the others leave that argument at its
        // default.
        c.AddProperty(u"Password", TW_OFFSET_OF(SampleRecord, Password), TwUStringType::Instance(),
                      kTwPropertyScrambled);
    }

    TwBool Flag = 0;
    int16_t Small = 0;
    uint16_t Count = 0;
    uint32_t Mask = 0;
    int32_t Number = 0;
    double Ratio = 0;
    ZepString Title;
    ZepString Categories;
    // Day, At and Start all default to the clock's time, so a new record's defaults depend on the
    // clock in use when it is made.
    CalDate Day = ClockDefault().date;
    ClockTime At = ClockDefault().time;
    DateTime Start = ClockDefault();
    TwDuration Length;
    TwAny Extra;
    // The optional and the sequences are given their element type on construction, and it has to
    // match the type registered for them above.
    TwOptional Due{TwDateType::Instance()};
    TwSequence Days{TwInt16Type::Instance()};
    TwPropertyName Named;
    TwSequence Values{TwPropertyValue::StaticClass()};
    ZepString Password;
};

// The definition is inline because the header can be included in several source files of one
// program.
inline TW_DEFINE_RECORD_CLASS(SampleRecord, u"SampleRecord", kVersion)

    // Fills every property with a value other than its default.
    inline void Fill(SampleRecord& r) {
    r.Uid = u"1234/5678/9";
    // Fixed dates are used throughout, so a filled record does not depend on the clock.
    r.LastModified = DateTime{CalDate(1998, 4, 21), ClockTime(10, 15, 30)};
    r.Flag = 1;
    r.Small = -12;
    // Above 32767, so reading it as a signed 16-bit number would change it; the mask below
    // likewise has its top bit set.
    r.Count = 65000;
    r.Mask = 0xDEADBEEF;
    r.Number = -123456;
    r.Ratio = 2.5;
    // The two characters outside ASCII show whether the text survives at its full width.
    r.Title = u"Meeting room \u00e9\u20ac";
    r.Categories = u"Business, Travel";
    r.Day = CalDate(1998, 12, 24);
    r.At = ClockTime(15, 30);
    r.Start = DateTime{CalDate(1998, 5, 3), ClockTime(10, 0)};
    r.Length = TwDuration{0, 3600};
    // TwAny is given an address and a type, so the number needs a variable of exactly the matching
    // C++ type.
    int32_t extra = 42;
    r.Extra = TwAny(&extra, TwInt32Type::Instance());
    CalDate due(1999, 1, 31);
    r.Due.Set(&due);
    // Inserting at the current length appends, and the new element is filled through the returned
    // address, giving 1, 3, 5.
    for (int16_t d : {1, 3, 5})
        *static_cast<int16_t*>(r.Days.InsertNew(r.Days.GetLength())) = d;
    r.Named.PropertyName = u"Priority";
    ZepString text(u"value");
    // This entry only bears the name Title within the nested list; the record's own Title is
    // untouched.
    TwAddPropertyValue(r.Values, u"Title", TwAny(&text, TwUStringType::Instance()));
    r.Password = u"s3cret-pass";
}

}  // namespace sample
