/*
 * Draws through a borrowed QPainter, notes operations as text, or does both. Each operation is
 * noted first and only then tested for a painter or an empty shape, so a recording also holds
 * calls that leave no pixels. Colours and font are merely stored and reach the painter with the
 * next drawing, while clip and raster mode are passed on at once; Pop therefore has to reapply
 * those two. UiOffscreenImage joins an image, a painter on it and such a canvas.
 */
#include "platform/win/uicanvas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/win/uiapplication.h"
#include "platform/win/uiimage.h"
#include "platform/win/uinative.h"

namespace {

struct State {
    UiColor line = kUiBlack;
    UiColor fill = kUiWhite;
    UiColor text = kUiBlack;
    UiFont font = UiFont::Standard();
    UiRasterOp raster = UiRasterOp::kOverPaint;
    // Holds the effective clip, already intersected with what the enclosing Push levels allow.
    std::optional<QRegion> clip;  // none: the whole device
};

std::string Point(UiPoint p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Origin and size, not the far corner: left 4, top 2, width 10, height 5 gives "4,2 10x5".
std::string Rect(const UiRect& r) {
    return Point(r.TopLeft()) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

std::string Color(UiColor c) {
    if (c.none)
        return "none";
    // "#", six hex digits and the terminator fill the eight bytes exactly: 255, 128, 0 gives
    // "#ff8000".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.red, c.green, c.blue);
    return buf;
}

std::string Quoted(const ZepString& s) {
    return "\"" + s.ToUtf8() + "\"";
}

// Each point brings its own leading space, so callers append the result directly to a word:
// "polygon" becomes "polygon 0,0 9,0".
std::string Points(std::span<const UiPoint> points) {
    std::string out;
    for (const auto& p : points)
        out += " " + Point(p);
    return out;
}

QPolygon ToPolygon(std::span<const UiPoint> points) {
    QPolygon poly;
    for (const auto& p : points)
        poly << QPoint(p.x, p.y);
    return poly;
}

}  // namespace

// Measuring and drawing both build their font here, so that measured widths match the drawn text.
// The size is set in pixels, which keeps it independent of the screen's resolution.
QFont ToQFont(const UiFont& font) {
    QFont f(ToQString(font.Family()));
    f.setPixelSize(font.PixelHeight());
    f.setBold(font.IsBold());
    f.setItalic(font.IsItalic());
    f.setUnderline(font.IsUnderline());
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

struct UiCanvas::Impl {
    // Not owned; whoever made the canvas keeps the painter alive while it is used. Null means
    // nothing is drawn.
    QPainter* painter = nullptr;
    UiSize size;
    State state;
    std::vector<State> saved;
    // Points to the caller's list or to ownRecording, null while nothing is recorded. Moving a
    // canvas keeps it valid, because Impl stays at its place on the heap.
    std::vector<std::string>* recording = nullptr;
    std::vector<std::string> ownRecording;

    QFontMetrics Metrics() const { return QFontMetrics(ToQFont(state.font)); }

    void ApplyClip() {
        if (!painter)
            return;
        if (state.clip) {
            painter->setClipRegion(*state.clip);
        } else {
            painter->setClipping(false);
        }
    }
    void ApplyRaster() {
        if (!painter)
            return;
        painter->setCompositionMode(state.raster == UiRasterOp::kInvert
                                        ? QPainter::RasterOp_SourceXorDestination
                                        : QPainter::CompositionMode_SourceOver);
    }
    // With the inverting mode every drawing inverts what is below, whatever the colours.
    QColor Paint(UiColor c) const {
        return state.raster == UiRasterOp::kInvert ? QColor(Qt::white) : ToQColor(c);
    }
    // The new region replaces the current clip of this level and is cut only by the one saved
    // last. Setting A and then B leaves B; setting A, calling Push and setting B leaves the
    // overlap of A and B. Looking at the last level is enough, since its clip was itself cut by
    // the levels below.
    void Intersect(const QRegion& region) {
        state.clip =
            saved.empty() || !saved.back().clip ? region : saved.back().clip->intersected(region);
        ApplyClip();
    }
};

UiCanvas::UiCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here because unique_ptr needs the complete Impl to
// delete it. A moved-from canvas has no Impl and can only be assigned to or destroyed.
UiCanvas::UiCanvas(UiCanvas&&) noexcept = default;
UiCanvas& UiCanvas::operator=(UiCanvas&&) noexcept = default;
UiCanvas::~UiCanvas() = default;

UiCanvas MakePainterCanvas(QPainter* painter, UiSize size, std::vector<std::string>* recording) {
    auto impl = std::make_unique<UiCanvas::Impl>();
    impl->painter = painter;
    impl->size = size;
    impl->recording = recording;
    if (painter)
        painter->setRenderHint(QPainter::TextAntialiasing, true);
    return UiCanvas(std::move(impl));
}

UiCanvas UiCanvas::Recording(UiSize size) {
    UiApplication::Instance();  // text metrics need the toolkit
    UiCanvas c = MakePainterCanvas(nullptr, size, nullptr);
    c.StartRecording();
    return c;
}

UiSize UiCanvas::GetOutputSizePixel() const {
    return impl_->size;
}

// A list passed in must outlive the recording. Lines are appended; whatever the list held before
// stays.
void UiCanvas::StartRecording(std::vector<std::string>* into) {
    impl_->recording = into ? into : &impl_->ownRecording;
}

const std::vector<std::string>& UiCanvas::Recorded() const {
    return impl_->recording ? *impl_->recording : impl_->ownRecording;
}

void UiCanvas::Note(std::string line) {
    if (impl_->recording)
        impl_->recording->push_back(std::move(line));
}

void UiCanvas::SetLineColor(UiColor color) {
    impl_->state.line = color;
    Note("linecolor " + Color(color));
}

void UiCanvas::SetFillColor(UiColor color) {
    impl_->state.fill = color;
    Note("fillcolor " + Color(color));
}

void UiCanvas::SetTextColor(UiColor color) {
    impl_->state.text = color;
    Note("textcolor " + Color(color));
}

void UiCanvas::SetFont(const UiFont& font) {
    impl_->state.font = font;
    Note("font " + font.Family().ToUtf8() + " " + std::to_string(font.PixelHeight()) +
         (font.IsBold() ? " bold" : "") + (font.IsItalic() ? " italic" : ""));
}

const UiFont& UiCanvas::GetFont() const {
    return impl_->state.font;
}

void UiCanvas::SetRasterOp(UiRasterOp op) {
    impl_->state.raster = op;
    impl_->ApplyRaster();
    Note(op == UiRasterOp::kInvert ? "raster invert" : "raster overpaint");
}

void UiCanvas::DrawLine(UiPoint from, UiPoint to) {
    Note("line " + Point(from) + " " + Point(to));
    if (!impl_->painter || impl_->state.line.none)
        return;
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
    impl_->painter->setPen(QPen(impl_->Paint(impl_->state.line), 0));
    impl_->painter->drawLine(from.x, from.y, to.x, to.y);
}

void UiCanvas::DrawRect(const UiRect& rect) {
    Note("rect " + Rect(rect));
    QPainter* p = impl_->painter;
    if (!p || rect.IsEmpty())
        return;
    if (!impl_->state.fill.none)
        p->fillRect(ToQRect(rect), impl_->Paint(impl_->state.fill));
    if (!impl_->state.line.none) {
        p->setPen(QPen(impl_->Paint(impl_->state.line), 0));
        p->setBrush(Qt::NoBrush);
        // Qt's outline reaches one pixel beyond the given width and height, hence the minus one: a
        // rectangle at 0 with width 10 is passed as 9 and covers pixels 0 to 9, the same as the
        // fill.
        p->drawRect(QRect(rect.left, rect.top, rect.width - 1, rect.height - 1));
    }
}

void UiCanvas::DrawPolygon(std::span<const UiPoint> points) {
    Note("polygon" + Points(points));
    QPainter* p = impl_->painter;
    if (!p || points.size() < 2)
        return;
    p->setPen(impl_->state.line.none ? QPen(Qt::NoPen) : QPen(impl_->Paint(impl_->state.line), 0));
    p->setBrush(impl_->state.fill.none ? QBrush(Qt::NoBrush)
                                       : QBrush(impl_->Paint(impl_->state.fill)));
    p->drawPolygon(ToPolygon(points));
}

void UiCanvas::DrawText(UiPoint topLeft, const ZepString& text) {
    Note("text " + Point(topLeft) + " " + Quoted(text));
    QPainter* p = impl_->painter;
    if (!p)
        return;
    p->setFont(ToQFont(impl_->state.font));
    p->setPen(impl_->Paint(impl_->state.text));
    // Qt places text by its baseline, so the ascent is added: a top of 2 with an ascent of 11
    // draws at 13.
    p->drawText(QPoint(topLeft.x, topLeft.y + impl_->Metrics().ascent()), ToQString(text));
}

void UiCanvas::DrawTextInRect(const UiRect& rect, const ZepString& text, uint16_t style) {
    Note("textrect " + Rect(rect) + " " + std::to_string(style) + " " + Quoted(text));
    QPainter* p = impl_->painter;
    if (!p || rect.IsEmpty())
        return;
    // Left and top are zero bits and cannot be tested, so they are the fallback. If both bits of a
    // direction are set, centring wins.
    int flags = (style & kUiTextCenter)  ? Qt::AlignHCenter
                : (style & kUiTextRight) ? Qt::AlignRight
                                         : Qt::AlignLeft;
    flags |= (style & kUiTextVCenter)  ? Qt::AlignVCenter
             : (style & kUiTextBottom) ? Qt::AlignBottom
                                       : Qt::AlignTop;
    if (style & kUiTextWordBreak)
        flags |= Qt::TextWordWrap;
    QString s = ToQString(text);
    QFont font = ToQFont(impl_->state.font);
    // Wrapped text is not shortened, since eliding measures the text as a single line.
    if ((style & kUiTextEllipsis) && !(style & kUiTextWordBreak))
        s = QFontMetrics(font).elidedText(s, Qt::ElideRight, rect.width);
    p->save();
    // Narrows an existing clip instead of replacing it, so text cannot escape the canvas's clip.
    // The surrounding save and restore end this clip with the call.
    p->setClipRect(ToQRect(rect), impl_->state.clip ? Qt::IntersectClip : Qt::ReplaceClip);
    p->setFont(font);
    p->setPen(impl_->Paint(impl_->state.text));
    p->drawText(ToQRect(rect), flags, s);
    p->restore();
}

void UiCanvas::DrawImage(UiPoint topLeft, const UiImage& image) {
    UiSize size = image.GetSizePixel();
    Note("image " + Point(topLeft) + " " + std::to_string(size.width) + "x" +
         std::to_string(size.height));
    if (!impl_->painter || image.IsNull())
        return;
    impl_->painter->drawImage(QPoint(topLeft.x, topLeft.y), image.GetNative()->image);
}

void UiCanvas::Invert(const UiRect& rect) {
    Note("invert " + Rect(rect));
    QPainter* p = impl_->painter;
    if (!p || rect.IsEmpty())
        return;
    p->save();
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // XOR with white flips each colour bit: 0x30 becomes 0xcf, and a second call brings 0x30 back.
    // The mode is set here, so the result does not depend on SetRasterOp.
    p->fillRect(ToQRect(rect), Qt::white);
    p->restore();
}

int32_t UiCanvas::GetTextWidth(const ZepString& text) const {
    return impl_->Metrics().horizontalAdvance(ToQString(text));
}

uint16_t UiCanvas::GetTextBreak(const ZepString& text, int32_t width) const {
    QFontMetrics metrics = impl_->Metrics();
    QString q = ToQString(text);
    if (metrics.horizontalAdvance(q) <= width)
        return kUiTextFitsAll;
    // The longest prefix that fits, found by halving: advances grow with the prefix.
    qsizetype low = 0;
    qsizetype high = q.size();
    while (low < high) {
        // Rounding up makes the search end: with low 1 and high 2, mid is 2, so one bound moves.
        // Five characters of 7 pixels in a width of 20 try 3 (21, too wide), 1 and 2, and answer
        // 2.
        qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(q.left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // Capped one below kUiTextFitsAll, so a very long prefix is not taken for a full fit.
    return static_cast<uint16_t>(std::min<qsizetype>(low, 0xfffe));
}

int32_t UiCanvas::GetTextHeight() const {
    return impl_->Metrics().height();
}

int32_t UiCanvas::GetAverageCharWidth() const {
    static const QString kLetters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Adding half of the 52 letters rounds to the nearest pixel: a total of 340 gives 366 / 52 =
    // 7, where plain division would give 6.
    return (impl_->Metrics().horizontalAdvance(kLetters) + 26) / 52;
}

void UiCanvas::SetClipRect(const UiRect& rect) {
    Note("clip " + Rect(rect));
    impl_->Intersect(QRegion(ToQRect(rect)));
}

void UiCanvas::SetClipPolygon(std::span<const UiPoint> points) {
    Note("clip polygon" + Points(points));
    impl_->Intersect(QRegion(ToPolygon(points)));
}

// Falls back to the clip saved by the last Push, so a nested drawing cannot lift its caller's
// limits.
void UiCanvas::ClearClip() {
    Note("clip none");
    if (impl_->saved.empty() || !impl_->saved.back().clip) {
        impl_->state.clip.reset();
    } else {
        impl_->state.clip = impl_->saved.back().clip;
    }
    impl_->ApplyClip();
}

void UiCanvas::Push() {
    Note("push");
    impl_->saved.push_back(impl_->state);
}

// A Pop without a matching Push is noted but changes nothing.
void UiCanvas::Pop() {
    Note("pop");
    if (impl_->saved.empty())
        return;
    impl_->state = impl_->saved.back();
    impl_->saved.pop_back();
    impl_->ApplyClip();
    impl_->ApplyRaster();
}

struct UiOffscreenImage::Impl {
    QImage image;
    std::unique_ptr<QPainter> painter;
    std::optional<UiCanvas> canvas;
};

UiOffscreenImage::UiOffscreenImage(UiSize size, UiColor background)
    : impl_(std::make_unique<Impl>()) {
    UiApplication::Instance();
    // At least one pixel each way, because Qt cannot paint on an empty image. The canvas still
    // reports the size asked for.
    impl_->image = QImage(std::max(1, size.width), std::max(1, size.height), QImage::Format_RGB32);
    impl_->image.fill(ToQColor(background));
    impl_->painter = std::make_unique<QPainter>(&impl_->image);
    impl_->canvas.emplace(MakePainterCanvas(impl_->painter.get(), size, nullptr));
}

UiOffscreenImage::~UiOffscreenImage() {
    // The canvas holds a bare pointer to the painter, and the painter must end before its image
    // goes, so they are released in that order.
    impl_->canvas.reset();
    impl_->painter.reset();
}

UiCanvas& UiOffscreenImage::Canvas() {
    return *impl_->canvas;
}

UiColor UiOffscreenImage::PixelAt(UiPoint point) const {
    // The raster painter writes straight into the image's memory, so it can be read while the
    // painter is active.
    QColor c = impl_->image.pixelColor(point.x, point.y);
    return UiColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                   static_cast<uint8_t>(c.blue()));
}

bool UiOffscreenImage::SavePng(const std::filesystem::path& path) const {
    return impl_->image.save(QString::fromStdString(path.string()), "PNG");
}
