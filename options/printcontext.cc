/*
 * Registers the print records with the object model and fills them from a printer. The context and
 * the printer each live in a function-local slot that starts empty and is filled by the first
 * getter call; building a context also creates the printer, so a context obtained here can read
 * its settings at once. ReadPrinterSettings then overwrites the printer parts of the context and
 * leaves the configuration and the event view state to others.
 */
#include "options/printcontext.h"

#include <memory>

#include "objectmodel/datetypes.h"
#include "objectmodel/items/propertyrows.h"
#include "objectmodel/stringtypes.h"

TW_DEFINE_RECORD_CLASS(TwEventViewStateDescriptor, u"TwEventViewStateDescriptor", 0)
TW_DEFINE_RECORD_CLASS(TwPrinterDescriptor, u"TwPrinterDescriptor", 0)
TW_DEFINE_RECORD_CLASS(TwPrinterOptions, u"TwPrinterOptions", 0)
TW_DEFINE_RECORD_CLASS(TwPrintContextDescriptor, u"TwPrintContextDescriptor", 0)

namespace {

// Hands out the pointer itself, not the printer, so that the getter can test it and fill it in
// place.
std::unique_ptr<UiPrinter>& SharedPrinterSlot() {
    static std::unique_ptr<UiPrinter> printer;
    return printer;
}

// Separate from TwGetPrintContext so that TwHasPrintContext can look without creating anything.
std::unique_ptr<TwPrintContextDescriptor>& ContextSlot() {
    static std::unique_ptr<TwPrintContextDescriptor> context;
    return context;
}

ZepString FromPlatformText(const std::string& text) {
    return ZepString(text, kTextEncodingUtf8);
}

}  // namespace

// Each sequence gets its element type here, and it must agree with the element type named in the
// property rows below.
TwEventViewStateDescriptor::TwEventViewStateDescriptor()
    : SelectedDays(TwDateType::Instance()),
      ShownDays(TwDateType::Instance()),
      CurrentWeek(TwDateType::Instance()),
      CurrentDay(CalDate::Today()) {}

void TwEventViewStateDescriptor::RegisterProperties(TwObjectClass& c) {
    using R = TwEventViewStateDescriptor;
    // A row ties a property name to a member's offset and its type. The member is reached through
    // that offset, so changing its declared type means changing the row too.
    const TwPropertyRow rows[] = {
        {u"SelectedDays", TW_OFFSET_OF(R, SelectedDays), TwSequenceOf<TwDateType>},
        {u"ShownDays", TW_OFFSET_OF(R, ShownDays), TwSequenceOf<TwDateType>},
        {u"CurrentWeek", TW_OFFSET_OF(R, CurrentWeek), TwSequenceOf<TwDateType>},
        {u"CurrentDay", TW_OFFSET_OF(R, CurrentDay), TwTypeOf<TwDateType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwPrinterDescriptor::RegisterProperties(TwObjectClass& c) {
    using R = TwPrinterDescriptor;
    const TwPropertyRow rows[] = {
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"PaperOrientation", TW_OFFSET_OF(R, PaperOrientation), TwTypeOf<TwPaperOrientationType>},
        {u"PaperFormat", TW_OFFSET_OF(R, PaperFormat), TwTypeOf<TwPaperFormatType>},
        {u"PaperSize", TW_OFFSET_OF(R, PaperSize), TwTypeOf<TwSizeType>},
    };
    TwAddPropertyRows(c, rows);
}

TwPrinterOptions::TwPrinterOptions() : FileName(TwUStringType::Instance()) {}

void TwPrinterOptions::RegisterProperties(TwObjectClass& c) {
    using R = TwPrinterOptions;
    // FileName is registered as an optional string, matching the type its constructor passes; the
    // two flags use the object model's own boolean type.
    const TwPropertyRow rows[] = {
        {u"FileName", TW_OFFSET_OF(R, FileName), TwOptionalOf<TwUStringType>},
        {u"CopyCount", TW_OFFSET_OF(R, CopyCount), TwTypeOf<TwInt16Type>},
        {u"Collate", TW_OFFSET_OF(R, Collate), TwTypeOf<TwBoolType>},
        {u"Sort", TW_OFFSET_OF(R, Sort), TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwPrinterOptions::SetFileName(const ZepString& name) {
    // Set takes a pointer because null stands for absent, as used when no print file is enabled.
    FileName.Set(&name);
}

TwPrintContextDescriptor::TwPrintContextDescriptor() {
    // The shared printer exists from the first context on.
    TwSharedPrinter();
}

void TwPrintContextDescriptor::RegisterProperties(TwObjectClass& c) {
    using R = TwPrintContextDescriptor;
    const TwPropertyRow rows[] = {
        {u"Configuration", TW_OFFSET_OF(R, Configuration), TwTypeOf<TwUIConfiguration>},
        {u"PrinterDescriptor", TW_OFFSET_OF(R, PrinterDescriptor), TwTypeOf<TwPrinterDescriptor>},
        {u"PrinterOptions", TW_OFFSET_OF(R, PrinterOptions), TwTypeOf<TwPrinterOptions>},
        {u"EventViewState", TW_OFFSET_OF(R, EventViewState), TwTypeOf<TwEventViewStateDescriptor>},
    };
    TwAddPropertyRows(c, rows);
}

void TwPrintContextDescriptor::ReadPrinterSettings() {
    ReadPrinterSettings(TwSharedPrinter());
}

void TwPrintContextDescriptor::ReadPrinterSettings(UiPrinter& printer) {
    PrinterDescriptor.Name = FromPlatformText(printer.GetName());
    PrinterDescriptor.PaperOrientation = printer.GetOrientation();
    PrinterDescriptor.PaperFormat = printer.GetPaper();
    // The unit has to be set before the size is asked for, since PaperSize is kept in map unit 0.
    // The printer stays in that unit afterwards.
    printer.SetMapUnit(0);
    PrinterDescriptor.PaperSize = printer.GetPaperSize();
    PrinterOptions.CopyCount = static_cast<int16_t>(printer.GetCopyCount());
    // Both branches assign, so a file name from an earlier read does not linger once printing to a
    // file is switched off.
    if (printer.IsPrintFileEnabled())
        PrinterOptions.SetFileName(FromPlatformText(printer.GetPrintFile()));
    else
        PrinterOptions.FileName.Set(nullptr);
    PrinterOptions.Collate = printer.IsCollate() ? 1 : 0;
    PrinterOptions.Sort = PrinterOptions.Collate;
}

TwPrintContextDescriptor& TwGetPrintContext() {
    // A reference to the slot, so the assignment below stores the new context for later calls.
    auto& context = ContextSlot();
    if (!context)
        context = std::make_unique<TwPrintContextDescriptor>();
    return *context;
}

bool TwHasPrintContext() {
    // Ask this before TwGetPrintContext, which creates the context and so makes the answer true
    // from then on.
    return ContextSlot() != nullptr;
}

UiPrinter& TwSharedPrinter() {
    auto& printer = SharedPrinterSlot();
    if (!printer)
        printer = std::make_unique<UiPrinter>();
    return *printer;
}
