/*
 * Writes parsed keys and values into objects through the property tables of their classes.
 * AddParsedObject routes each value: begin and end keys go to Begin and End, the rest to
 * SetProperty, which works on the innermost object in open_. Begin finds or creates the object for
 * a block and pushes it; End pops it and, for the outermost block of the calendar import, passes
 * its values to the data view. Blocks that match nothing are counted in ignoredDepth_, and while
 * that count is above 0 no property is set.
 */
#include "exchange/textobject/textobjectimporter.h"

#include <utility>

#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twduration.h"
#include "objectmodel/twobjectclass.h"
#include "objectmodel/twoptional.h"
#include "platform/base/languagecode.h"

namespace {

// Block names, keys, text values and the user parameter are all converted from this encoding.
constexpr TextEncoding kTextObjectEncoding = kTextEncodingWindows1252;

// Folds only the letters A to Z, so the result does not depend on the locale and bytes above 127
// must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The decimal number at the start of the text; 0 when there is none. Saturates.
uint32_t Number(std::string_view text) {
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // The largest n that is still multiplied is 100000000, giving at most 1000000009, which
        // fits 32 bits. Above that the result is 999999999 and stays there for further digits:
        // 4294967295 reaches 429496729 and then saturates.
        n = n > 100000000u ? 999999999u : n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

// True for an empty text as well, so callers that need digits check the length too.
bool AllDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

ZepString Unicode(std::string_view bytes) {
    return ZepString(bytes, kTextObjectEncoding);
}

// Null for a type that is not an object class and for a null type, so the result of a lookup can
// be passed in unchecked.
const TwObjectClass* AsClass(const TwType* type) {
    return dynamic_cast<const TwObjectClass*>(type);
}

// Makes an optional hold a value (a default one when it holds none); its element's memory.
void* MakePresent(TwOptional& optional) {
    // An optional that already has a value keeps it, so a second block for the same property adds
    // to the first. The fresh value is destroyed after Set, which is why the address returned
    // comes from Get.
    if (!optional.HasValue()) {
        const TwType* element = optional.GetElementType();
        void* fresh = element->CreateValue();
        optional.Set(fresh);
        element->DestroyValue(fresh);
    }
    return optional.Get();
}

// Writes the text into a value of `type`; other types are not read.
void ReadValue(const TwType* type, void* place, std::string_view text) {
    if (type == TwUStringType::Instance()) {
        *static_cast<ZepString*>(place) = Unicode(text);
    } else if (type == TwUInt16Type::Instance()) {
        *static_cast<uint16_t*>(place) = static_cast<uint16_t>(Number(text));
    } else if (type == TwBoolType::Instance()) {
        *static_cast<TwBool*>(place) = EqualsIgnoringCase(text, "true") ? 1 : 0;
    } else if (type == TwDateTimeType::Instance()) {
        // In 20000101T120000 the date is the first eight characters, the ninth is skipped and the
        // time starts at index 9. The length test keeps substr from throwing on short texts. Both
        // parts are read into a local value, so a failure in either leaves the property as it was.
        DateTime value = DateTime::Now();
        const std::string_view timePart = text.size() > 9 ? text.substr(9) : std::string_view();
        if (TwTextObjectImporter::ParseDate(text.substr(0, 8), value.date) == 0 &&
            TwTextObjectImporter::ParseTime(timePart, value.time) == 0)
            *static_cast<DateTime*>(place) = value;
    } else if (type == TwTimeType::Instance()) {
        ClockTime value = ClockTime::Now();
        if (TwTextObjectImporter::ParseTime(text, value) == 0)
            *static_cast<ClockTime*>(place) = value;
    } else if (type == TwDurationType::Instance()) {
        // The first character is consumed as the sign whatever it is, and only a plus gives 1. Up
        // to eight characters follow: +3600 becomes {1, 3600}.
        TwDuration value;
        value.sign = !text.empty() && text[0] == '+' ? 1 : 0;
        value.seconds = text.size() > 1 ? Number(text.substr(1, 8)) : 0;
        *static_cast<TwDuration*>(place) = value;
    }
}

}  // namespace

TwTextObjectImporter::TwTextObjectImporter(TwTextObjectDataView& dataView)
    : TwTextObjectImporter(dataView, SystemLanguageCode()) {}

// Each constructor sets either dataView_ or target_ and leaves the other null; Begin tells the two
// kinds of import apart by target_.
TwTextObjectImporter::TwTextObjectImporter(TwTextObjectDataView& dataView, std::string languageCode)
    : dataView_(&dataView), languageCode_(std::move(languageCode)) {}

TwTextObjectImporter::TwTextObjectImporter(TwObject& target)
    : TwTextObjectImporter(target, SystemLanguageCode()) {}

TwTextObjectImporter::TwTextObjectImporter(TwObject& target, std::string languageCode)
    : target_(&target), languageCode_(std::move(languageCode)) {}

TwTextObjectImporter::~TwTextObjectImporter() = default;

const std::string& TwTextObjectImporter::SystemLanguageCode() {
    static const std::string code = PlatformLanguageCode(kPlatformSystemLanguage);
    return code;
}

int TwTextObjectImporter::ParseDate(std::string_view text, CalDate& date) {
    // The length is tested together with the digits because AllDigits accepts an empty text, and
    // the fixed positions below need all eight.
    if (text.size() != 8 || !AllDigits(text))
        return kBadDateTime;
    date = CalDate(static_cast<int>(Number(text.substr(0, 4))),
                   static_cast<int>(Number(text.substr(4, 2))),
                   static_cast<int>(Number(text.substr(6, 2))));
    return 0;
}

int TwTextObjectImporter::ParseTime(std::string_view text, ClockTime& time) {
    if (text.size() < 6)
        return kBadDateTime;
    // A field the text is too short for reads as 0.
    const auto field = [&](size_t at) {
        // The bounds test keeps substr from throwing when an offset is cut short: in 120000+01 the
        // minutes would start at index 9, the end of the text.
        return at < text.size() ? static_cast<int>(Number(text.substr(at, 2))) : 0;
    };
    ClockTime value(field(0), field(2), field(4), 0);
    if (text.size() > 6 && text[6] != 'Z') {
        const int64_t offset = field(7) * 3600 + field(9) * 60;
        // For 120000-0130 this is 43200 - 5400 = 37800, or 10:30. The remainder of a negative
        // number is negative in C++, so a day is added before the second remainder: 003000-0100
        // gives -1800, then 84600, or 23:30.
        int64_t seconds = value.TotalSeconds() + (text[6] == '+' ? offset : -offset);
        // Only the time of day moves; it stays within the day.
        seconds = ((seconds % 86400) + 86400) % 86400;
        value = ClockTime::FromSeconds(seconds);
    }
    time = value;
    return 0;
}

void TwTextObjectImporter::AddParsedObject(const std::string& key,
                                           const TwTextObjectParameters& parameters,
                                           std::string_view value, bool endsItem) {
    // A value ended by a semicolon has endsItem false, so in Begin:a;b only b opens a block.
    if (endsItem && EqualsIgnoringCase(key, "begin")) {
        Begin(parameters, Unicode(value));
        return;
    }
    if (endsItem && EqualsIgnoringCase(key, "end")) {
        End();
        return;
    }
    // SetProperty uses open_.back(), so it may be called only while a block is open.
    if (ignoredDepth_ == 0 && !open_.empty())
        SetProperty(key, value);
}

void TwTextObjectImporter::Begin(const TwTextObjectParameters& parameters, const ZepString& name) {
    // Once a block is ignored, everything inside it is ignored too, whatever its name, because its
    // parent object does not exist.
    if (ignoredDepth_ > 0 || open_.size() >= kMaxDepth) {
        ++ignoredDepth_;
        return;
    }
    if (open_.empty()) {
        // topLevel_ stays null on this path; End relies on that to pop the target without storing
        // it.
        if (target_) {
            open_.push_back(target_);
            return;
        }
        // Cleared for each top-level block so that the user of an earlier one does not carry over.
        calendarUid_ = ZepString();
        // Searched from the back so that the last user parameter decides. The search stops there
        // even when it has no value, so user=a;user leaves the uid empty.
        for (auto p = parameters.rbegin(); p != parameters.rend(); ++p) {
            if (p->name == "user") {
                if (!p->values.empty())
                    calendarUid_ = Unicode(p->values.front());
                break;
            }
        }
        container_ = ZepString(u"Client.Rights.") + name;
        // "Events" becomes "TwEvent". The test for an empty name keeps the length from becoming
        // -1.
        const ZepString className =
            ZepString(u"Tw") + name.Substring(0, name.IsEmpty() ? 0 : name.Length() - 1);
        const TwObjectClass* objectClass = AsClass(TwType::FindByName(className));
        if (!objectClass) {
            ++ignoredDepth_;
            return;
        }
        // topLevel_ owns the object and open_ only points to it, so the pointer must be popped
        // before or together with the object's release.
        topLevel_.reset(objectClass->ToObject(objectClass->CreateValue()));
        open_.push_back(topLevel_.get());
        return;
    }

    TwObject* parent = open_.back();
    const int32_t index = parent->GetClass()->FindProperty(name);
    const TwProperty* property = parent->GetClass()->FindPropertyAt(index);
    void* place = property ? parent->GetPropertyAddressAt(index) : nullptr;
    TwObject* child = nullptr;
    if (place) {
        if (const TwObjectClass* c = AsClass(property->type)) {
            child = c->ToObject(place);
        } else if (auto* optional = dynamic_cast<const TwOptionalType*>(property->type)) {
            if (const TwObjectClass* c = AsClass(optional->GetElementType()))
                child = c->ToObject(MakePresent(*static_cast<TwOptional*>(place)));
        } else if (auto* sequence = dynamic_cast<const TwSequenceType*>(property->type)) {
            if (const TwObjectClass* c = AsClass(sequence->GetElementType())) {
                // The address of the new element stays usable while its block is open: Begin and
                // SetProperty work on the innermost object only, so the parent's sequence cannot
                // grow until End has popped the child.
                auto& elements = *static_cast<TwSequence*>(place);
                if (void* element = elements.InsertNew(elements.GetLength()))
                    child = c->ToObject(element);
            }
        }
    }
    // No child means an unknown name, a property that holds no record, or an element that could
    // not be inserted.
    if (child)
        open_.push_back(child);
    else
        ++ignoredDepth_;
}

void TwTextObjectImporter::End() {
    // Ignored blocks lie inside all the open ones, so they are closed first.
    if (ignoredDepth_ > 0) {
        --ignoredDepth_;
        return;
    }
    if (open_.empty())
        return;
    if (open_.size() == 1 && topLevel_) {
        // Deleted whether or not the data view takes it.
        TwObjectCopy object = std::move(topLevel_);
        // Popped before the data view is called, so an exception from it leaves no pointer to the
        // object that is destroyed on the way out.
        open_.pop_back();
        TwSequence updates(TwPropertySetUpdate::StaticClass());
        // The block is sent as a single insert; the update's Uid is not set here.
        auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
        update->Type = kTwUpdateInsert;
        object->GetValues(update->Values);
        dataView_->updateContainer(container_, calendarUid_, updates);
        return;
    }
    // A nested object or the target was filled in place, so closing it needs no more than the pop.
    open_.pop_back();
}

void TwTextObjectImporter::SetProperty(std::string_view key, std::string_view value) {
    const size_t bracket = key.find('[');
    if (bracket != std::string_view::npos) {
        // Description[01] is compared by the two characters after the bracket. A key that ends in
        // the bracket gives an empty text, which would equal an empty language code, so the code's
        // length is tested as well.
        if (key.substr(bracket + 1, 2) != languageCode_ || languageCode_.size() != 2)
            return;
        key = key.substr(0, bracket);
    }
    TwObject* object = open_.back();
    const int32_t index = object->GetClass()->FindProperty(Unicode(key));
    const TwProperty* property = object->GetClass()->FindPropertyAt(index);
    void* place = property ? object->GetPropertyAddressAt(index) : nullptr;
    if (!place)
        return;
    const TwType* type = property->type;
    if (auto* optional = dynamic_cast<const TwOptionalType*>(type)) {
        type = optional->GetElementType();
        place = MakePresent(*static_cast<TwOptional*>(place));
    } else if (auto* sequence = dynamic_cast<const TwSequenceType*>(type)) {
        type = sequence->GetElementType();
        auto& elements = *static_cast<TwSequence*>(place);
        // Every value appends an element: Categories:a,b arrives as two calls and adds two.
        place = elements.InsertNew(elements.GetLength());
        if (!place)
            return;
    }
    ReadValue(type, place, value);
}
