// The print dialog of the calendar views: the platform's printer choice with an options button
// that opens the print templates dialog (dialog 333: the templates of the folder's kind, a new
// one through the print wizard, deleting one after asking). The chosen template says what is
// printed; the printout goes to the dialog's printer (a PDF file when none is configured).
//
//   TwPrintTemplateList list(u"event", TwPrintTemplateFolders(settings));
//   TwPrintDialog dialog(parent, list, u"week");
//   if (dialog.Execute() == 1 && dialog.GetChosen() >= 0) ...print list.Get(chosen)...
#pragma once

#include <functional>

#include "dialogkit/keldialog.h"
#include "exchange/print/printtemplates.h"
#include "platform/win/uidialog.h"
#include "platform/win/uiprinter.h"

class TwPrintDialog : public UiDialog {
  public:
    TwPrintDialog(UiWindow* parent, TwPrintTemplateList& list, const ZepString& view);

    UiPrinter& GetPrinter() { return printer_; }
    int16_t GetChosen() const { return chosen_; }
    TwPrintTemplateList& GetList() { return list_; }
    // The options button: the templates dialog over this one.
    void OnOptions();
    // Where "!New" sends the print wizard's URL (the desktop's component loader).
    void SetLoader(std::function<void(const ZepString& url, const ZepString& target)> loader) {
        loader_ = std::move(loader);
    }

  private:
    TwPrintTemplateList& list_;
    UiPrinter printer_;
    int16_t chosen_;
    std::function<void(const ZepString&, const ZepString&)> loader_;
};

class TwPrintTemplatesDialog : public KelDialog {
  public:
    TwPrintTemplatesDialog(UiWindow* parent, TwPrintTemplateList& list,
                           std::function<void(const ZepString&, const ZepString&)> loader);

    void FillList();
    void Select(int16_t index);
    int16_t GetSelected();
    void HandleAction(const ZepString& name) override;

  private:
    class UiListBox* ListBox();

    TwPrintTemplateList& list_;
    std::function<void(const ZepString&, const ZepString&)> loader_;
};
