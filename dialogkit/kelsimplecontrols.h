// Leaf controls without much of their own:
//   - KelGenericControl: a window made by a function the dialog supplies after building the
//     tree (found by name); no record part, no value.
//   - KelFixedLineControl: a separator line, horizontal or vertical (own part bit 0), 6
//     dialog units across and as long as the layout makes it.
//   - KelEditControl: a single-line or multi-line (own part bit 0) text entry; bits 1 and 2
//     are two platform style options; bit 3 hides the typed text of a single-line entry
//     (passwords). Its value is its text.
#pragma once

#include <functional>
#include <memory>

#include "dialogkit/kelcontrolcontrol.h"

inline constexpr uint16_t kKelGenericClass = 0;
inline constexpr uint16_t kKelFixedLineClass = 425;
inline constexpr uint16_t kKelEditClass = 403;

class KelGenericControl : public KelControlControl {
  public:
    static const KelClassId kClassId;
    // Makes the control's window inside `parent`; `user` is the value given with it.
    using WindowMaker = std::unique_ptr<UiWindow> (*)(UiWindow* parent, void* user);

    KelGenericControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelGenericControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                      ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelGenericControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    void SetWindowMaker(WindowMaker maker, void* user) {
        maker_ = maker;
        user_ = user;
    }

  private:
    WindowMaker maker_ = nullptr;
    void* user_ = nullptr;
};

class KelFixedLineControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelFixedLineControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelFixedLineControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                        ResourceId id, bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelFixedLineControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    bool IsVertical() const { return vertical_; }
    void SetVertical(bool vertical) { vertical_ = vertical; }

  private:
    // The axis along the line.
    int Along() const { return vertical_ ? 1 : 0; }
    bool vertical_ = false;
};

class KelEditControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelEditControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelEditControl(KelControl* parent, KelControlList* list, KelActionHandler* owner, ResourceId id,
                   bool read);
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelEditControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;

    bool IsMultiLine() const { return multiLine_; }
    void SetMultiLine(bool on) { multiLine_ = on; }

  private:
    bool multiLine_ = false;
    bool option2000_ = false;
    bool option1000000_ = false;
    bool hidden_ = false;
};

// Dialog units to pixels along an axis.
int32_t KelPx(int32_t logical, int axis);
