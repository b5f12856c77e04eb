// The print context: what print templates receive to print the schedule. It bundles the UI
// configuration of the printed view's environment, the printer's name and paper
// (TwPrinterDescriptor), copies, output file and collation (TwPrinterOptions), and the days the
// view shows and selects (TwEventViewStateDescriptor). One context exists per process; the print
// commands fill it and the controller hands out deep copies of it.
//
//   TwPrintContextDescriptor& context = TwGetPrintContext();
//   context.ReadPrinterSettings();           // from the shared printer
//   TwPrintContextDescriptor copy = context;  // independent of later prints
#pragma once

#include "objectmodel/twoptional.h"
#include "options/cursordescriptors.h"
#include "options/papertypes.h"

class TwEventViewStateDescriptor : public TwObject {
    TW_RECORD_CLASS(TwEventViewStateDescriptor)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwEventViewStateDescriptor();

    TwSequence SelectedDays;  // Date
    TwSequence ShownDays;     // Date, in order
    TwSequence CurrentWeek;   // Date: whole weeks holding the shown days
    CalDate CurrentDay;       // the first shown day; today when constructed
};

class TwPrinterDescriptor : public TwObject {
    TW_RECORD_CLASS(TwPrinterDescriptor)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Name;
    uint32_t PaperOrientation = 0;
    uint32_t PaperFormat = 1;
    UiSize PaperSize;  // in the printer's map unit 0
};

class TwPrinterOptions : public TwObject {
    TW_RECORD_CLASS(TwPrinterOptions)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwPrinterOptions();

    // Makes FileName present when it is absent and assigns `name`.
    void SetFileName(const ZepString& name);

    TwOptional FileName;  // ?UString: present only while the printer prints to a file
    int16_t CopyCount = 0;
    TwBool Collate = 0;
    TwBool Sort = 0;  // follows the printer's collate flag
};

class TwPrintContextDescriptor : public TwObject {
    TW_RECORD_CLASS(TwPrintContextDescriptor)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwPrintContextDescriptor();

    // Copies the settings of the shared printer into PrinterDescriptor and PrinterOptions.
    void ReadPrinterSettings();
    void ReadPrinterSettings(UiPrinter& printer);

    TwUIConfiguration Configuration;
    TwPrinterDescriptor PrinterDescriptor;
    TwPrinterOptions PrinterOptions;
    TwEventViewStateDescriptor EventViewState;
};

// The process-wide print context, made on the first call (together with the shared printer).
TwPrintContextDescriptor& TwGetPrintContext();
bool TwHasPrintContext();
// The printer shared by the print and set-up commands; made on first use.
UiPrinter& TwSharedPrinter();
