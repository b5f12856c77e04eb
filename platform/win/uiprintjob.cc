/*
 * Turns the printer settings into a Qt printer and painter in the constructor, then hands out one
 * canvas over that painter at a time. The open flag is set only once the painter has begun;
 * without it NewPage and End do nothing, and Page falls back to a recording canvas. NewPage and
 * End drop the current canvas before they touch the printer or painter, so callers must ask Page
 * again after either.
 */
#include "platform/win/uiprintjob.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <optional>

#include "platform/win/uiapplication.h"
#include "platform/win/uinative.h"

namespace {
constexpr int kDotsPerInch = 96;
}

// Members are destroyed in reverse order: the canvas before the painter it draws with, the painter
// before the printer it paints on.
struct UiPrintJob::Impl {
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
    std::optional<UiCanvas> canvas;
    UiSize size;
    int pages = 0;
    bool open = false;
};

UiPrintJob::UiPrintJob(const UiPrinter& settings, const ZepString& title)
    : impl_(std::make_unique<Impl>()) {
    UiApplication::Instance();
    impl_->printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    QPrinter& p = *impl_->printer;
    p.setResolution(kDotsPerInch);
    p.setDocName(ToQString(title));
    p.setCreator(QStringLiteral("Tidewell"));
    // A name the system doesn't know counts as no printer. Such a job needs a print file, and
    // without one it stays closed.
    const bool toFile =
        settings.IsPrintFileEnabled() || settings.GetName().empty() ||
        QPrinterInfo::printerInfo(QString::fromStdString(settings.GetName())).isNull();
    if (toFile) {
        if (settings.GetPrintFile().empty())
            return;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(settings.GetPrintFile()));
    } else {
        p.setPrinterName(QString::fromStdString(settings.GetName()));
    }
    // Every paper code but Letter, kUiPaperUser included, prints on A4.
    p.setPageSize(
        QPageSize(settings.GetPaper() == kUiPaperLetter ? QPageSize::Letter : QPageSize::A4));
    p.setPageOrientation(settings.GetOrientation() == kUiOrientationLandscape
                             ? QPageLayout::Landscape
                             : QPageLayout::Portrait);
    p.setCopyCount(std::max<int>(1, settings.GetCopyCount()));
    p.setCollateCopies(settings.IsCollate());
    impl_->painter = std::make_unique<QPainter>();
    if (!impl_->painter->begin(&p))
        return;
    // The printable area, with the margins already off: Letter is 8.5 * 96 = 816 pixels wide, less
    // the left and right margins.
    const QRect page = p.pageLayout().paintRectPixels(p.resolution());
    impl_->size = UiSize(page.width(), page.height());
    impl_->canvas.emplace(MakePainterCanvas(impl_->painter.get(), impl_->size, nullptr));
    impl_->pages = 1;
    impl_->open = true;
}

UiPrintJob::~UiPrintJob() {
    End();
}

bool UiPrintJob::IsOpen() const {
    return impl_->open;
}

UiSize UiPrintJob::GetPageSize() const {
    return impl_->size;
}

UiCanvas& UiPrintJob::Page() {
    if (!impl_->canvas)
        impl_->canvas.emplace(UiCanvas::Recording(impl_->size));
    return *impl_->canvas;
}

void UiPrintJob::NewPage() {
    if (!impl_->open)
        return;
    impl_->canvas.reset();
    impl_->printer->newPage();
    impl_->canvas.emplace(MakePainterCanvas(impl_->painter.get(), impl_->size, nullptr));
    ++impl_->pages;
}

bool UiPrintJob::End() {
    if (!impl_->open)
        return false;
    // Cleared first, so the destructor's End after an explicit one returns at once.
    impl_->open = false;
    impl_->canvas.reset();
    return impl_->painter->end();
}

int UiPrintJob::GetPageCount() const {
    return impl_->pages;
}
