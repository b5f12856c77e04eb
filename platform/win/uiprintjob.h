// UiPrintJob: one printout on the printer a UiPrinter names, page by page through a canvas.
// Without a configured printer, or with print-to-file set, the pages go to a PDF file (the
// printer's print file). Page sizes are in device pixels at a fixed 96 dots per inch, so a
// layout is the same on every machine.
//
//   UiPrinter printer;
//   printer.EnablePrintFile(true);
//   printer.SetPrintFile("/tmp/week.pdf");
//   UiPrintJob job(printer, u"Week 24");
//   UiCanvas& page = job.Page();            // the first page
//   page.DrawText(UiPoint(10, 10), u"Monday");
//   job.NewPage();
//   bool ok = job.End();
#pragma once

#include <memory>

#include "platform/win/uicanvas.h"
#include "platform/win/uiprinter.h"

class UiPrintJob {
  public:
    UiPrintJob(const UiPrinter& printer, const ZepString& title);
    ~UiPrintJob();
    UiPrintJob(const UiPrintJob&) = delete;
    UiPrintJob& operator=(const UiPrintJob&) = delete;

    // False when the printer or file could not be opened; then pages draw nowhere.
    bool IsOpen() const;
    UiSize GetPageSize() const;
    UiCanvas& Page();
    void NewPage();
    // Finishes the printout; false when it failed.
    bool End();
    int GetPageCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
