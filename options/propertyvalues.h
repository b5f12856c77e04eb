// The possible values of an item property and their display texts: value tables of the
// property descriptors, the names of the configured calendar servers, and, through a data view,
// the time zones, resources and categories of the calendar. A leading "!" of a property name is
// ignored throughout; a null data view skips the data view's cases.
//
//   TwSequence labels(TwUStringType::Instance());
//   TwGetPropertyValueLabels(labels, view, u"Task", u"TimeZoneUid");   // every Description
//   TwGetPropertyValueKey(nullptr, u"Task", u"Priority", u"Highest");   // 1
#pragma once

#include <cstdint>
#include <vector>

#include "platform/obj/zepstring.h"

class TwSequence;

// What the value lists need of a data view.
class TwPropertyValueDataView {
  public:
    // The values of `field` of every object of `container` whose `conditionField` equals
    // `conditionValue` (every object when `conditionField` is empty), in answer order.
    virtual std::vector<ZepString> QueryField(const ZepString& container,
                                              const ZepString& conditionField,
                                              const ZepString& conditionValue,
                                              const ZepString& field) const = 0;
    // The categories of the logged-in user, in order.
    virtual std::vector<ZepString> UserCategories() const = 0;

  protected:
    ~TwPropertyValueDataView() = default;
};

// `out` of TwGetPropertyValueLabels is cleared first. The functions below read the calendar servers
// of TwOptions::Get(); the forms taking `calendarServers` (a sequence of TwCalendarServerPath) read
// that list instead.
void TwGetPropertyValueLabels(TwSequence& out, const TwPropertyValueDataView* view,
                              const ZepString& itemType, const ZepString& propertyName);
void TwGetPropertyValueLabels(TwSequence& out, const TwPropertyValueDataView* view,
                              const ZepString& itemType, const ZepString& propertyName,
                              const TwSequence& calendarServers);

// "Not found" without descriptor.
void TwGetPropertyValueLabel(ZepString& out, const TwPropertyValueDataView* view,
                             const ZepString& itemType, const ZepString& propertyName,
                             uint16_t key);
// 0 for an unknown label, -1 without descriptor.
int16_t TwGetPropertyValueKey(const TwPropertyValueDataView* view, const ZepString& itemType,
                              const ZepString& propertyName, const ZepString& label);

void TwGetPropertyValueText(ZepString& out, const TwPropertyValueDataView* view,
                            const ZepString& itemType, const ZepString& propertyName,
                            const ZepString& stored);
void TwGetPropertyValueText(ZepString& out, const TwPropertyValueDataView* view,
                            const ZepString& itemType, const ZepString& propertyName,
                            const ZepString& stored, const TwSequence& calendarServers);

void TwGetPropertyValueFromText(ZepString& out, const TwPropertyValueDataView* view,
                                const ZepString& itemType, const ZepString& propertyName,
                                const ZepString& display);
void TwGetPropertyValueFromText(ZepString& out, const TwPropertyValueDataView* view,
                                const ZepString& itemType, const ZepString& propertyName,
                                const ZepString& display, const TwSequence& calendarServers);

// The colour of the category palette at `index`; 0 above 15.
uint32_t TwCategoryPaletteColor(size_t index);

// Brings `list` (a sequence of TwViewCategoryColorObject) in line with the user's categories:
// entries of other categories go, each missing category is appended with the palette colour
// at its new index. Nothing changes without a data view.
void TwUpdateCategoryColors(TwSequence& list, const TwPropertyValueDataView* view);
