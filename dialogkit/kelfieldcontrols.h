// Value fields bound to one property each:
//   - KelDateControl: the date part of a DateTime (or a Date, with date only, own part bit 0);
//     storing keeps the property's time of day, or the current one when it has none.
//   - KelTimeControl: the time part of a DateTime; storing keeps the property's day, or today.
//     A date and a time control on one property edit the two halves of one date-time.
//   - KelNumericControl: an INT32 between the record's minimum (bit 0) and maximum (bit 1).
//   - KelFixedImageControl: an image of the module's resources (bit 0: its number), exactly
//     as large as the image; no value.
// A value of another type (the empty value included) empties the field; an empty date field
// gives the empty value back.
#pragma once

#include <memory>

#include "dialogkit/kelcontrolcontrol.h"

inline constexpr uint16_t kKelDateClass = 422;
inline constexpr uint16_t kKelTimeClass = 423;
inline constexpr uint16_t kKelNumericClass = 429;
inline constexpr uint16_t kKelFixedImageClass = 430;

// What the value fields share: 30 x 12 units at least, 50 x 12 at most and preferred.
class KelFieldControl : public KelControlControl {
  public:
    using KelControlControl::KelControlControl;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
};

class KelDateControl : public KelFieldControl {
  public:
    static const KelClassId kClassId;

    KelDateControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelDateControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                   bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelDateControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;
    bool IsDateOnly() const { return dateOnly_; }

  private:
    bool dateOnly_ = false;
    bool firstOption_ = true;
    bool secondOption_ = false;
};

class KelTimeControl : public KelFieldControl {
  public:
    static const KelClassId kClassId;

    KelTimeControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelTimeControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                   bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelTimeControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;
};

class KelNumericControl : public KelFieldControl {
  public:
    static const KelClassId kClassId;

    KelNumericControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelNumericControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                      ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelNumericControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;
    int32_t GetMinimum() const { return min_; }
    int32_t GetMaximum() const { return max_; }

  private:
    int32_t min_ = INT32_MIN;
    int32_t max_ = INT32_MAX;
};

class KelFixedImageControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelFixedImageControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelFixedImageControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                         ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelFixedImageControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    uint16_t GetImageNumber() const { return image_; }

  private:
    uint16_t image_ = 0;
    UiSize imageSize_;
};
