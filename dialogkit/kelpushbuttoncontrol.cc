/*
 * Turns a button record into a platform button and its click into a named action. The reading
 * constructor fills the flags and the name, CreateControl later picks the button kind from those
 * flags, and OnClick passes the name to the action handler. The preferred size starts from the
 * cached minimum, and each natural size is combined with the record's own through KelOrDefault.
 */
#include "dialogkit/kelpushbuttoncontrol.h"

#include <algorithm>

#include "dialogkit/kelactionhandler.h"
#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelunits.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "platform/win/uibuttons.h"

const KelClassId KelPushButtonControl::kClassId{"KelPushButtonControl",
                                                &KelControlControl::kClassId};

KelPushButtonControl::KelPushButtonControl(KelControl* parent, KelControlList* list,
                                           KelActionHandler* owner)
    : KelControlControl(parent, list, owner), owner_(owner) {}

KelPushButtonControl::KelPushButtonControl(KelControl* parent, KelControlList* list,
                                           KelActionHandler* owner, ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelPushButtonClass)), owner_(owner) {
    if (!read)
        return;
    // The own part starts where ReadResource leaves the read position, so this call comes first
    // and ReleaseResource last, once Finish has moved past the part.
    ReadResource(list, owner, id);
    KelPartReader part(*Resource());
    if (part.Has(0))
        text_ = part.String();
    if (part.Has(1))
        default_ = part.Flag();
    if (part.Has(2))
        cancel_ = part.Flag();
    if (part.Has(3))
        ok_ = part.Flag();
    if (part.Has(4))
        help_ = part.Flag();
    part.Finish();
    ReleaseResource();
    // Each test sees the name set before it. A nameless record marked both cancel and OK becomes
    // "!Cancel" and keeps that name, in line with the kind CreateControl chooses.
    if (cancel_ && GetName().IsEmpty())
        SetName(ZepString(u"!Cancel"));
    if (ok_ && GetName().IsEmpty())
        SetName(ZepString(u"!Ok"));
    if (help_ && GetName().IsEmpty())
        SetName(ZepString(u"!Help"));
}

KelPushButtonControl::~KelPushButtonControl() = default;

std::unique_ptr<KelControl> KelPushButtonControl::Create(KelControl* parent, KelControlList* list,
                                                         KelActionHandler* owner,
                                                         const ResourceId& id, bool read) {
    return std::make_unique<KelPushButtonControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelPushButtonControl::CreateControl() {
    UiPushButtonKind kind = cancel_ ? UiPushButtonKind::kCancel
                            : ok_   ? UiPushButtonKind::kOk
                            : help_ ? UiPushButtonKind::kHelp
                                    : UiPushButtonKind::kPlain;
    // Clicks become actions of the dialog; a help button keeps the platform's behaviour.
    if (!help_)
        SetPrimaryHandler(
            CallbackLink::To<KelPushButtonControl, &KelPushButtonControl::OnClick>(this));
    auto button = std::make_unique<UiPushButton>(GetParentWindow(), kind);
    if (default_)
        button->SetDefault(true);
    if (!text_.IsEmpty())
        button->SetText(text_);
    return button;
}

long KelPushButtonControl::OnClick(void*) {
    // Without a handler a click does nothing. The pointer is not owned, so the handler must
    // outlive the button.
    if (owner_)
        owner_->HandleAction(GetName());
    return 0;
}

int32_t KelPushButtonControl::GetMinSize(int axis) {
    int32_t natural;
    if (axis == 0) {
        UiWindow* window = GetWindow(false);
        const ZepString text = window ? window->GetText() : text_;
        // Text can be measured only by a window. With no window yet, or with an empty text, the
        // width is 40 logical units instead.
        natural = !text.IsEmpty() && window ? window->GetTextWidth(text) + 2
                                            : KelLogicToPixel(UiSize(40, 0)).width;
    } else {
        natural = KelLogicToPixel(UiSize(0, 14)).height;
    }
    return KelOrDefault(natural, GetResourceMinSize(axis));
}

int32_t KelPushButtonControl::GetPrefSize(int axis) {
    int32_t natural = GetMinSizeCached(axis);
    // A short label still prefers 40 logical units, while a longer one keeps its measured width.
    if (axis == 0)
        natural = std::max(natural, KelLogicToPixel(UiSize(40, 0)).width);
    return KelOrDefault(natural, GetResourcePrefSize(axis));
}

int32_t KelPushButtonControl::GetMaxSize(int axis) {
    // The height limit equals the natural minimum of 14 units, so by default a button stretches
    // only in width.
    return KelOrDefault(axis == 0 ? kKelUnset : KelLogicToPixel(UiSize(0, 14)).height,
                        GetResourceMaxSize(axis));
}

void KelPushButtonControl::SetValue(KelValueAccess*, const TwAny& value) {
    // A value that holds no string clears the window's text; text_ is left as it was.
    const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
    if (UiWindow* window = GetWindow(true))
        window->SetText(text ? *text : ZepString());
}
