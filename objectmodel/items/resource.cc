/*
 * Builds the property tables of resources and works out two answers from their lists: the view
 * levels granted to a user and the weekdays that carry a time span. Both lists are walked from the
 * last entry to the first, which decides the winner only for rights. The weekday result is a
 * platform sequence that TwReleaseUInt16Sequence empties again.
 */
#include "objectmodel/items/resource.h"

#include <array>

#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwResource, u"TwResource", TwResource::kVersion)
TW_DEFINE_RECORD_CLASS(TwClientResource, u"TwClientResource", 1)

void TwResource::RegisterProperties(TwObjectClass& c) {
    TwContainerObject::RegisterProperties(c);
    using R = TwResource;
    const TwPropertyRow rows[] = {
        {u"Type", TW_OFFSET_OF(R, Type), TwTypeOf<TwUStringType>},
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"Password", TW_OFFSET_OF(R, Password), TwTypeOf<TwUStringType>, kTwPropertyScrambled},
        {u"Login", TW_OFFSET_OF(R, Login), TwTypeOf<TwUStringType>},
        {u"DefaultRights", TW_OFFSET_OF(R, DefaultRights), TwTypeOf<TwAccessRights>},
        {u"UserRights", TW_OFFSET_OF(R, UserRights), TwSequenceOf<TwAccessRights>},
        {u"Categories", TW_OFFSET_OF(R, Categories), TwSequenceOf<TwUStringType>},
        {u"TimeModifiers", TW_OFFSET_OF(R, TimeModifiers), TwSequenceOf<TwTimeModifier>},
        {u"Designates", TW_OFFSET_OF(R, Designates), TwSequenceOf<TwUStringType>},
        {u"IsAdministrator", TW_OFFSET_OF(R, IsAdministrator), TwTypeOf<TwBoolType>},
        {u"IsSuperAdministrator", TW_OFFSET_OF(R, IsSuperAdministrator), TwTypeOf<TwBoolType>},
        {u"MayRemoveForeignItems", TW_OFFSET_OF(R, MayRemoveForeignItems), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwClientResource::RegisterProperties(TwObjectClass& c) {
    TwResource::RegisterProperties(c);
    // Follows the two container rows and the twelve resource rows, so AccessMode has index 14.
    const TwPropertyRow rows[] = {
        {u"AccessMode", TW_OFFSET_OF(TwClientResource, AccessMode), TwTypeOf<TwUInt16Type>},
    };
    TwAddPropertyRows(c, rows);
}

// Clears the two flags that the constructor sets to 1; IsSuperAdministrator is already 0 by
// default.
TwResource TwResource::NewUser() {
    TwResource user;
    user.IsAdministrator = 0;
    user.MayRemoveForeignItems = 0;
    return user;
}

void TwResource::GetViewRights(const ZepString& user, uint16_t& viewPublic,
                               uint16_t& viewConfidential, uint16_t& viewPrivate) const {
    // Points into this object or its list, so the levels are copied out before returning. With no
    // matching entry, or an empty list, the defaults stay chosen.
    const TwAccessRights* taken = &DefaultRights;
    // Going backwards lets the last duplicate win: with entries for ann, bob, ann, a query for ann
    // stops at index 2.
    for (size_t i = UserRights.GetLength(); i-- > 0;) {
        const auto& entry = UserRights.At<TwAccessRights>(i);
        if (entry.ResourceUid == user) {
            taken = &entry;
            break;
        }
    }
    viewPublic = taken->ViewPublic;
    viewConfidential = taken->ViewConfidential;
    viewPrivate = taken->ViewPrivate;
}

ZepSequence TwResource::GetTimeModifierWeekDays() const {
    std::array<bool, 8> marked{};  // by weekday 1..7
    size_t count = 0;
    for (size_t i = TimeModifiers.GetLength(); i-- > 0;) {
        const auto& m = TimeModifiers.At<TwTimeModifier>(i);
        // The range test has to come before marked[m.WeekDay], or a stored weekday above 7 would
        // read past the array. Skipping days already marked keeps count equal to the number of
        // distinct days.
        if (m.Type != kTwTimeModifierSpan || m.WeekDay < 1 || m.WeekDay > 7 || marked[m.WeekDay])
            continue;
        marked[m.WeekDay] = true;
        ++count;
    }
    // Sized exactly by count, so the loop below fills every slot. Spans on days 3, 5 and 3 give a
    // count of 2 and the result 5, 3.
    ZepSequence days(ZepTypeInfo::ForUInt16(), count);
    size_t next = 0;
    for (uint16_t day = 7; day >= 1; --day) {
        if (marked[day])
            days.At<uint16_t>(next++) = day;
    }
    return days;
}

// Assigning an empty sequence drops the old content and keeps the unsigned 16-bit element type.
void TwReleaseUInt16Sequence(ZepSequence& sequence) {
    sequence = ZepSequence(ZepTypeInfo::ForUInt16());
}
