/*
 * Sizes, shows and exchanges the text of a static label. The stored text and flags, read from a
 * resource record or set by hand, go into the platform window in CreateControl; once that window
 * exists, sizing reads text and font back from it. With word break the height depends on the
 * width, so the layout must have set the horizontal size before it asks for the vertical minimum.
 * Measuring goes through one shared device, whose font is set again before each use.
 */
#include "dialogkit/kelfixedtextcontrol.h"

#include "dialogkit/kelpartreader.h"
#include "dialogkit/kelunits.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twany.h"
#include "platform/win/uitextcontrols.h"
#include "platform/win/uivirtualdevice.h"

namespace {

// The device labels are measured on: kept apart from the unit conversion's.
UiVirtualDevice& MeasuringDevice() {
    // Built on first use and then shared, so it still holds the font of the previous measurement;
    // set the font before measuring.
    static UiVirtualDevice device;
    return device;
}

}  // namespace

int32_t KelCountTextLines(const ZepString& text, int32_t width, const UiFont& font) {
    UiVirtualDevice& device = MeasuringDevice();
    device.SetFont(font);
    const UiCanvas& canvas = device.Canvas();
    ZepString remaining = text;
    int32_t lines = 1;
    // Each pass either ends the loop or removes at least one character. With "ab cd" and room for
    // three characters, the cut falls on the space at 2, the space is skipped, "cd" remains and
    // fits, and the result is 2. Empty text counts as one line.
    for (;;) {
        const uint16_t fits = canvas.GetTextBreak(remaining, width);
        size_t cut = 0;
        if (fits != 0) {
            const int32_t newline = remaining.Find(u'\n');
            if (newline >= 0 &&
                (fits == kUiTextFitsAll || static_cast<uint16_t>(newline) <= fits)) {
                cut = static_cast<size_t>(newline);
            } else if (fits == kUiTextFitsAll) {
                break;
            } else {
                // The search covers one character more than fits, because a space just past the
                // last fitting character is still a valid break.
                const int32_t space = remaining.Substring(0, size_t{fits} + 1).FindLast(u' ');
                cut = space >= 0 ? static_cast<size_t>(space) : fits;
            }
        }
        // The separator at the break belongs to neither line. Skipping it also moves past a
        // leading newline, where cut is 0.
        if (cut < remaining.Length() && (remaining[cut] == u'\n' || remaining[cut] == u' '))
            ++cut;
        // Nothing can be taken off, as when the width is too small for one character: stop here,
        // or the loop would never end.
        if (cut == 0)
            break;
        remaining = remaining.Substring(cut);
        ++lines;
    }
    return lines;
}

const KelClassId KelFixedTextControl::kClassId{"KelFixedTextControl", &KelControlControl::kClassId};

KelFixedTextControl::KelFixedTextControl(KelControl* parent, KelControlList* list,
                                         KelActionHandler* owner)
    : KelControlControl(parent, list, owner) {
    SetWindowHelpId(false);
}

KelFixedTextControl::KelFixedTextControl(KelControl* parent, KelControlList* list,
                                         KelActionHandler* owner, ResourceId id, bool read)
    : KelControlControl(parent, list, owner, WithClass(id, kKelFixedTextClass)) {
    SetWindowHelpId(false);
    if (!read)
        return;
    ReadResource(list, owner, id);
    // Fields follow each other in bit order, so the reads must keep this order, and the font
    // record has to be stepped through to reach the emphasis flag.
    KelPartReader part(*Resource());
    if (part.Has(0))
        text_ = part.String();
    if (part.Has(1))
        wordBreak_ = part.Flag();
    if (part.Has(2))
        part.Nested();  // a font record: no font is taken from it
    if (part.Has(3))
        emphasis_ = part.Flag();
    part.Finish();
    ReleaseResource();
}

KelFixedTextControl::~KelFixedTextControl() = default;

std::unique_ptr<KelControl> KelFixedTextControl::Create(KelControl* parent, KelControlList* list,
                                                        KelActionHandler* owner,
                                                        const ResourceId& id, bool read) {
    return std::make_unique<KelFixedTextControl>(parent, list, owner, id, read);
}

std::unique_ptr<UiWindow> KelFixedTextControl::CreateControl() {
    auto label = std::make_unique<UiFixedText>(GetParentWindow());
    label->SetWordBreak(wordBreak_);
    // An explicitly set font wins; emphasis is then ignored.
    if (font_)
        label->SetControlFont(*font_);
    else if (emphasis_)
        label->SetControlFont(label->GetControlFont().WithBold(true));
    if (!text_.IsEmpty())
        label->SetText(text_);
    return label;
}

int32_t KelFixedTextControl::GetMinSize(int axis) {
    UiWindow* window = GetWindow(false);
    // Until there is a window, the stored text and the standard font stand in for its own.
    const ZepString text = window ? window->GetText() : text_;
    const UiFont font = window ? window->GetControlFont() : UiFont::Standard();
    int32_t natural;
    if (axis == 0) {
        natural = 0;
        // A wrapping label can be narrowed, so it asks for no width of its own.
        if (!wordBreak_ && !text.IsEmpty()) {
            MeasuringDevice().SetFont(font);
            natural = MeasuringDevice().Canvas().GetTextWidth(text) + 1;
        }
    } else {
        MeasuringDevice().SetFont(font);
        const int32_t lineHeight = MeasuringDevice().Canvas().GetTextHeight();
        // The count uses the width already laid out: three lines of 13 pixels give 39.
        natural = KelCountTextLines(text, GetSize(0), font) * lineHeight;
    }
    return KelOrDefault(natural, GetResourceMinSize(axis));
}

int32_t KelFixedTextControl::GetPrefSize(int axis) {
    return KelOrDefault(GetMinSizeCached(axis), GetResourcePrefSize(axis));
}

int32_t KelFixedTextControl::GetMaxSize(int axis) {
    int32_t natural;
    // Without word break the label's own limits are its text width and 10 logical units of height.
    // With it, the width has no limit of its own and the height stops at what the lines need.
    if (axis == 0)
        natural = wordBreak_ ? kKelUnset : GetMinSizeCached(0);
    else
        natural = wordBreak_ ? GetMinSizeCached(1) : KelLogicToPixel(UiSize(0, 10)).height;
    return KelOrDefault(natural, GetResourceMaxSize(axis));
}

void KelFixedTextControl::Arrange(int axis, int32_t position, int32_t size) {
    KelControl::Arrange(axis, position, size);
    // Wrapped text may break elsewhere at the new size, so the window is repainted on the vertical
    // pass.
    if (wordBreak_ && axis == 1) {
        if (UiWindow* window = GetWindow(false))
            window->Invalidate();
    }
}

void KelFixedTextControl::SetValue(KelValueAccess*, const TwAny& value) {
    const ZepString* text = value.As<ZepString>(TwUStringType::Instance());
    // A value that yields no string empties the label.
    if (UiWindow* window = GetWindow(true))
        window->SetText(text ? *text : ZepString());
    if (wordBreak_)
        ClearCachedSizes();
}

void KelFixedTextControl::GetValue(TwAny& value, KelValueAccess*) {
    UiWindow* window = GetWindow(true);
    ZepString text = window ? window->GetText() : ZepString();
    value.SetValue(&text, TwUStringType::Instance());
}
