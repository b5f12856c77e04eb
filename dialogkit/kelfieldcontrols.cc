/*
 * Connects properties to platform fields for dates, times and whole numbers, and shows images from
 * the module's resources. The constructors read the record into members, and CreateControl later
 * turns the stored options into settings of the platform control, so the members must be filled
 * before the window is made. SetValue and GetValue then convert between a TwAny and the field. A
 * date-time is split over two kinds of control, so their GetValue fetches the property again
 * through the KelValueAccess and replaces only its own half. The image control learns its size
 * while making its window, which its size methods therefore depend on.
 */
#include "dialogkit/kelfieldcontrols.h"

#include "dialogkit/kelmoduleservices.h"
#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/kelunits.h"
#include "dialogkit/kelvalueaccess.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/twany.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uiframecontrols.h"
#include "platform/win/uiimage.h"
#include "platform/win/uivaluefields.h"

namespace {

// The property's current date-time, when it has one.
const DateTime* CurrentDateTime(KelValueAccess* access, const ZepString& name, TwAny& holder) {
    // Null means there is nothing to preserve: no access was given, or the property holds no
    // date-time. The callers then take the missing half from the present time.
    if (!access)
        return nullptr;
    access->GetValue(name, holder);
    // The property may be an optional around the date-time, so it is opened before the type is
    // asked for.
    holder = holder.UnwrapOptional();
    // The caller supplies `holder` so that the value outlives this call; it must stay alive and
    // unchanged while the pointer is in use.
    return holder.As<DateTime>(TwDateTimeType::Instance());
}

}  // namespace

int32_t KelFieldControl::GetMinSize(int axis) {
    // The minimum width is below the preferred 50, so a narrow dialog can squeeze a field by up to
    // 20 units; the height of 12 is the same in all three methods.
    return KelOrDefault(axis == 0 ? KelPx(30, 0) : KelPx(12, 1), GetResourceMinSize(axis));
}

int32_t KelFieldControl::GetPrefSize(int axis) {
    return KelOrDefault(axis == 0 ? KelPx(50, 0) : KelPx(12, 1), GetResourcePrefSize(axis));
}

int32_t KelFieldControl::GetMaxSize(int axis) {
    // Equal to the built-in preferred size, so by these numbers a field does not stretch when the
    // dialog grows.
    return KelOrDefault(axis == 0 ? KelPx(50, 0) : KelPx(12, 1), GetResourceMaxSize(axis));
}

const KelClassId KelDateControl::kClassId{"KelDateControl", &KelControlControl::kClassId};

KelDateControl::KelDateControl(KelControl* parent, KelControlList* list, KelActionHandler* owner)
    : KelFieldControl(parent, list, owner) {}

KelDateControl::KelDateControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                               ResourceId id, bool read)
    : KelFieldControl(parent, list, owner, WithClass(id, kKelDateClass)) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    // The reads carry no position, so they must stay in bit order, each behind its own check. With
    // bits 0 and 2 set, the first flag goes to `dateOnly_`, the second to `firstOption_`, and
    // `secondOption_` stays false.
    if (part.Has(0))
        dateOnly_ = part.Flag();
    if (part.Has(1))
        secondOption_ = part.Flag();
    // Bit 2 fills `firstOption_` and bit 1 `secondOption_`; the member names do not follow the
    // order in the record.
    if (part.Has(2))
        firstOption_ = part.Flag();
    part.Finish();
    ReleaseResource();
}

std::unique_ptr<KelControl> KelDateControl::Create(KelControl* parent, KelControlList* list,
                                                   KelActionHandler* owner, const ResourceId& id,
                                                   bool read) {
    return std::make_unique<KelDateControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelDateControl::CreateControl() {
    auto field = std::make_unique<UiDateField>(GetParentWindow());
    field->SetStrictFormat(true);
    field->SetDropDown(firstOption_);
    field->SetShowWeekNumbers(secondOption_);
    const KelModuleServices* services = KelGetModuleServices();
    // Without module services the first day counts as 1, which becomes 0 below.
    const uint16_t first = services ? services->FirstWeekDay() : 1;
    // The service counts days from 1 and the field from 0, so 1 becomes 0 and 7 becomes 6. A 0
    // stays 0, as subtracting from it would wrap to 65535 in 16 bits.
    field->SetFirstWeekDay(first >= 1 ? static_cast<uint16_t>(first - 1) : 0);
    return field;
}

void KelDateControl::SetValue(KelValueAccess*, const TwAny& value) {
    // The cast is unchecked and relies on CreateControl making a UiDateField; a subclass that
    // overrides CreateControl must return one too.
    auto* field = static_cast<UiDateField*>(GetWindow(true));
    if (!field)
        return;
    // The flag decides which type is accepted: with it set, a DateTime empties the field, and
    // without it a plain date does. GetValue uses the same flag, so a property gets back the type
    // it was loaded with.
    if (dateOnly_) {
        if (const CalDate* date = value.As<CalDate>(TwDateType::Instance()))
            field->SetDate(*date);
        else
            field->SetEmpty();
    } else if (const DateTime* at = value.As<DateTime>(TwDateTimeType::Instance())) {
        // The time of day is not kept here; GetValue fetches it from the property when storing.
        field->SetDate(at->date);
    } else {
        field->SetEmpty();
    }
}

void KelDateControl::GetValue(TwAny& value, KelValueAccess* access) {
    auto* field = static_cast<UiDateField*>(GetWindow(true));
    // Returning early leaves `value` as it was passed in. StoreValues passes a new one, so
    // clearing the field clears the property instead of keeping the old date.
    if (!field || field->IsEmpty())
        return;
    if (dateOnly_) {
        CalDate date = field->GetDate();
        value.SetValue(&date, TwDateType::Instance());
        return;
    }
    // Has to live as long as `before` is used below.
    TwAny current;
    const DateTime* before = CurrentDateTime(access, GetName(), current);
    // If the property holds 3 May 14:30 and the field shows 7 May, the result is 7 May 14:30. The
    // property is read at storing time, so a time control that stored 16:00 just before is
    // respected and the result is 7 May 16:00.
    DateTime result{field->GetDate(), before ? before->time : DateTime::Now().time};
    value.SetValue(&result, TwDateTimeType::Instance());
}

const KelClassId KelTimeControl::kClassId{"KelTimeControl", &KelControlControl::kClassId};

KelTimeControl::KelTimeControl(KelControl* parent, KelControlList* list, KelActionHandler* owner)
    : KelFieldControl(parent, list, owner) {}

KelTimeControl::KelTimeControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                               ResourceId id, bool read)
    : KelFieldControl(parent, list, owner, WithClass(id, kKelTimeClass)) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    // The record holds no options of its own for a time field, so nothing is read between these
    // two calls.
    ReleaseResource();
}

std::unique_ptr<KelControl> KelTimeControl::Create(KelControl* parent, KelControlList* list,
                                                   KelActionHandler* owner, const ResourceId& id,
                                                   bool read) {
    return std::make_unique<KelTimeControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelTimeControl::CreateControl() {
    return std::make_unique<UiTimeField>(GetParentWindow());
}

void KelTimeControl::SetValue(KelValueAccess*, const TwAny& value) {
    auto* field = static_cast<UiTimeField*>(GetWindow(true));
    if (!field)
        return;
    // Only a full DateTime is accepted, and only its time is shown; the day stays with the
    // property.
    if (const DateTime* at = value.As<DateTime>(TwDateTimeType::Instance()))
        field->SetTime(at->time);
    else
        field->SetEmpty();
}

void KelTimeControl::GetValue(TwAny& value, KelValueAccess* access) {
    auto* field = static_cast<UiTimeField*>(GetWindow(true));
    if (!field)
        return;
    TwAny current;
    const DateTime* before = CurrentDateTime(access, GetName(), current);
    // The mirror of the date control: the day comes from the property and the time from the field.
    // With 3 May 14:30 stored and 16:00 entered, the result is 3 May 16:00; a property without a
    // date-time gets today's date.
    DateTime result{before ? before->date : DateTime::Now().date, field->GetTime()};
    value.SetValue(&result, TwDateTimeType::Instance());
}

const KelClassId KelNumericControl::kClassId{"KelNumericControl", &KelControlControl::kClassId};

KelNumericControl::KelNumericControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner)
    : KelFieldControl(parent, list, owner) {}

KelNumericControl::KelNumericControl(KelControl* parent, KelControlList* list,
                                     KelActionHandler* owner, ResourceId id, bool read)
    : KelFieldControl(parent, list, owner, WithClass(id, kKelNumericClass)) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    // A missing bit leaves the widest limit in place. With only bit 1 set and 99 in the record,
    // that first number goes to `max_` and `min_` stays INT32_MIN.
    if (part.Has(0))
        min_ = part.Number32();
    if (part.Has(1))
        max_ = part.Number32();
    part.Finish();
    ReleaseResource();
}

std::unique_ptr<KelControl> KelNumericControl::Create(KelControl* parent, KelControlList* list,
                                                      KelActionHandler* owner, const ResourceId& id,
                                                      bool read) {
    return std::make_unique<KelNumericControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelNumericControl::CreateControl() {
    auto field = std::make_unique<UiNumericField>(GetParentWindow());
    // The limits reach the field only here, when the window is made.
    field->SetMin(min_);
    field->SetMax(max_);
    field->SetStrictFormat(true);
    return field;
}

void KelNumericControl::SetValue(KelValueAccess*, const TwAny& value) {
    auto* field = static_cast<UiNumericField*>(GetWindow(true));
    if (!field)
        return;
    // The stored type has to be the 32-bit integer type; another one is not converted and empties
    // the field.
    if (const int32_t* number = value.As<int32_t>(TwInt32Type::Instance()))
        field->SetValue(*number);
    else
        field->SetEmpty();
}

void KelNumericControl::GetValue(TwAny& value, KelValueAccess*) {
    auto* field = static_cast<UiNumericField*>(GetWindow(true));
    if (!field)
        return;
    int32_t number = field->GetValue();
    // The result is typed as a 32-bit integer, the type SetValue looks for, so a stored number can
    // be loaded again.
    value.SetValue(&number, TwInt32Type::Instance());
}

const KelClassId KelFixedImageControl::kClassId{"KelFixedImageControl",
                                                &KelControlControl::kClassId};

KelFixedImageControl::KelFixedImageControl(KelControl* parent, KelControlList* list,
                                           KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {}

KelFixedImageControl::KelFixedImageControl(KelControl* parent, KelControlList* list,
                                           KelActionHandler* owner, ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelFixedImageClass)) {
    if (!read)
        return;
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    // Only the number is kept; the image itself is loaded when the window is made.
    if (part.Has(0))
        image_ = part.Word();
    part.Finish();
    ReleaseResource();
}

std::unique_ptr<KelControl> KelFixedImageControl::Create(KelControl* parent, KelControlList* list,
                                                         KelActionHandler* owner,
                                                         const ResourceId& id, bool read) {
    return std::make_unique<KelFixedImageControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelFixedImageControl::CreateControl() {
    auto window = std::make_unique<UiFixedImage>(GetParentWindow());
    const KelModuleServices* services = KelGetModuleServices();
    // Without services or resources the window is still made, but it gets no image and
    // `imageSize_` keeps its initial value.
    if (const ResourceManager* resources = services ? services->Resources() : nullptr) {
        UiImage image = UiImage::FromResource(*resources, image_);
        // The only place the size is set; the minimum size is built on it.
        imageSize_ = image.GetSizePixel();
        window->SetImage(image);
    }
    return window;
}

int32_t KelFixedImageControl::GetMinSize(int axis) {
    // Called for its effect, not its result: making the window runs CreateControl, which loads the
    // image and fills `imageSize_`. Without it, a size asked for before the window exists would
    // not reflect the image.
    GetWindow(true);
    return KelOrDefault(axis == 0 ? imageSize_.width : imageSize_.height, GetResourceMinSize(axis));
}

int32_t KelFixedImageControl::GetPrefSize(int axis) {
    // Falls back on the minimum instead of `imageSize_`, so a minimum taken from the record
    // carries over as well.
    return KelOrDefault(GetMinSizeCached(axis), GetResourcePrefSize(axis));
}

int32_t KelFixedImageControl::GetMaxSize(int axis) {
    // With no sizes in the record, a 32 by 16 image gives a minimum, preferred and maximum width
    // of 32, so layout neither stretches nor shrinks it.
    return KelOrDefault(GetMinSizeCached(axis), GetResourceMaxSize(axis));
}
