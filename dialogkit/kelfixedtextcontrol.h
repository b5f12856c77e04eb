// KelFixedTextControl: a label. Its size follows its text: one line of the text's width, or,
// with word break, as many lines as the text needs at the width the layout gave it (and it
// asks for its sizes again whenever its text is set). Its value is its text.
//
// Own record part: text (bit 0), word break (1), a nested font record that is passed over
// (2), emphasis (3): the label in the bold form of the control font.
#pragma once

#include <memory>
#include <optional>

#include "dialogkit/kelcontrolcontrol.h"
#include "platform/win/uifont.h"

inline constexpr uint16_t kKelFixedTextClass = 0;

class KelFixedTextControl : public KelControlControl {
  public:
    static const KelClassId kClassId;

    KelFixedTextControl(KelControl* parent, KelControlList* list, KelActionHandler* owner);
    KelFixedTextControl(KelControl* parent, KelControlList* list, KelActionHandler* owner,
                        ResourceId id, bool read);
    ~KelFixedTextControl() override;
    static std::unique_ptr<KelControl> Create(KelControl* parent, KelControlList* list,
                                              KelActionHandler* owner, const ResourceId& id,
                                              bool read);

    const KelClassId* GetClassId() const override { return &kClassId; }
    ZepString GetClassName() const override { return ZepString(u"KelFixedTextControl"); }
    std::unique_ptr<UiWindow> CreateControl() override;
    int32_t GetMinSize(int axis) override;
    int32_t GetPrefSize(int axis) override;
    int32_t GetMaxSize(int axis) override;
    void Arrange(int axis, int32_t position, int32_t size) override;
    void SetValue(KelValueAccess* access, const TwAny& value) override;
    void GetValue(TwAny& value, KelValueAccess* access) override;

    const ZepString& GetText() const { return text_; }
    void SetText(ZepString text) { text_ = std::move(text); }
    bool HasWordBreak() const { return wordBreak_; }
    void SetWordBreak(bool on) { wordBreak_ = on; }
    bool HasEmphasis() const { return emphasis_; }
    void SetEmphasis(bool on) { emphasis_ = on; }
    void SetFont(const UiFont& font) { font_ = font; }

  private:
    ZepString text_;
    std::optional<UiFont> font_;
    bool wordBreak_ = false;
    bool emphasis_ = false;
};

// The number of lines `text` takes at `width` pixels with `font`: broken at newlines, else
// at the last space that still fits, else where the text stops fitting.
int32_t KelCountTextLines(const ZepString& text, int32_t width, const UiFont& font);
