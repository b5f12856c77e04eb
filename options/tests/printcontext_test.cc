// The print context: class tables of its records, the paper types' values and stream forms,
// reading the shared printer, and copies that outlive later prints.
#include <gtest/gtest.h>

#include <vector>

#include "objectmodel/classstamp.h"
#include "objectmodel/propertyset.h"
#include "objectmodel/twany.h"
#include "options/printcontext.h"
#include "options/tests/classtablecheck.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/clock.h"
#include "platform/base/memorystream.h"

namespace {

using optionstests::Narrow;

// Checks the records that describe a print job, from their class tables down to single property
// values. Most tests build a descriptor or printer of their own;
// ProcessContextAndIndependentCopies alone works on the shared printer and the process-wide
// context. Settings flow from a UiPrinter through ReadPrinterSettings into the descriptor, from
// which a copy can be taken.
class PrintContextTest : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite, because the tables and type lookups need the
    // registered classes.
    static void SetUpTestSuite() { optionstests::RegisterAll(); }
};

using optionstests::Row;

// Rows pair a property name with its type name. "[]" marks a sequence and "?" an optional value,
// which is why FileName is read through HasValue further down.
TEST_F(PrintContextTest, ClassTables) {
    struct Case {
        const TwObjectClass* (*cls)();
        const char16_t* name;
        std::vector<Row> rows;
    } cases[] = {
        {TwEventViewStateDescriptor::StaticClass,
         u"TwEventViewStateDescriptor",
         {{u"SelectedDays", u"[]Date"},
          {u"ShownDays", u"[]Date"},
          {u"CurrentWeek", u"[]Date"},
          {u"CurrentDay", u"Date"}}},
        {TwPrinterDescriptor::StaticClass,
         u"TwPrinterDescriptor",
         {{u"Name", u"UString"},
          {u"PaperOrientation", u"PaperOrientation"},
          {u"PaperFormat", u"PaperFormat"},
          {u"PaperSize", u"Size"}}},
        {TwPrinterOptions::StaticClass,
         u"TwPrinterOptions",
         {{u"FileName", u"?UString"},
          {u"CopyCount", u"INT16"},
          {u"Collate", u"BOOL"},
          {u"Sort", u"BOOL"}}},
        {TwPrintContextDescriptor::StaticClass,
         u"TwPrintContextDescriptor",
         {{u"Configuration", u"TwUIConfiguration"},
          {u"PrinterDescriptor", u"TwPrinterDescriptor"},
          {u"PrinterOptions", u"TwPrinterOptions"},
          {u"EventViewState", u"TwEventViewStateDescriptor"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(ZepString(c.name)));
        optionstests::ExpectClassTable({"print record", c.cls, c.name, 0, c.rows});
    }
}

TEST_F(PrintContextTest, PaperTypesRoundTripAndConvert) {
    const uint32_t landscape = kUiOrientationLandscape, other = 0;
    // Both sizes have the width 2100, so they compare as different only if Equals looks at the
    // height as well.
    const UiSize a4{2100, 2970}, narrow{2100, 1};
    struct Case {
        const TwType* type;
        const char16_t* name;
        const void* value;
        const void* different;
        size_t streamSize;
    } cases[] = {
        {TwPaperOrientationType::Instance(), u"PaperOrientation", &landscape, &other, 4},
        {TwPaperFormatType::Instance(), u"PaperFormat", &landscape, &other, 4},
        {TwSizeType::Instance(), u"Size", &a4, &narrow, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(ZepString(c.name)));
        // Name and reflection must both lead back to the one registered instance; the comparison
        // is by address.
        EXPECT_EQ(TwType::FindByName(ZepString(c.name)), c.type);
        EXPECT_EQ(c.type->GetKind(), kTwKindSimple);
        EXPECT_EQ(TwType::FindByReflection(c.type->GetReflection()), c.type);
        EXPECT_FALSE(c.type->Equals(c.value, c.different));

        MemoryStream out;
        c.type->Write(c.value, out);
        EXPECT_EQ(out.Size(), c.streamSize);
        // A second stream over the written bytes starts reading at their beginning.
        MemoryStream in(out.Bytes());
        // The value belongs to the caller and has to go back through DestroyValue of the same
        // type. The check in between is an EXPECT, so a failure still reaches that call.
        void* read = c.type->CreateValue();
        c.type->Read(read, in);
        EXPECT_TRUE(c.type->Equals(read, c.value));
        c.type->DestroyValue(read);

        ZepAny platform;
        c.type->ToPlatformAny(platform, c.value);
        TwAny back;
        c.type->FromPlatformAny(back, platform);
        // Must stop on a mismatch: Equals interprets raw memory as its own type and can't be given
        // a value of another.
        ASSERT_EQ(back.GetType(), c.type);
        EXPECT_TRUE(c.type->Equals(back.GetValue(), c.value));
    }
}

TEST_F(PrintContextTest, DefaultsWithoutAPrinter) {
    // The clock has to be in place before the descriptor is built, because the constructor takes
    // CurrentDay from it; otherwise the real date would turn up below.
    ManualClock clock(DateTime{CalDate(2001, 2, 3), ClockTime(9, 0)});
    ScopedClock use(clock);
    const TwPrintContextDescriptor context;
    EXPECT_EQ(context.PrinterDescriptor.PaperOrientation, 0u);
    EXPECT_EQ(context.PrinterDescriptor.PaperFormat, 1u);
    EXPECT_EQ(context.PrinterDescriptor.PaperSize, (UiSize{0, 0}));
    EXPECT_FALSE(context.PrinterOptions.FileName.HasValue());
    EXPECT_EQ(context.PrinterOptions.CopyCount, 0);
    EXPECT_EQ(context.EventViewState.CurrentDay, CalDate(2001, 2, 3));
    EXPECT_TRUE(context.EventViewState.ShownDays.IsEmpty());
}

TEST_F(PrintContextTest, ReadingThePrinter) {
    UiPrinter printer;
    printer.SetName("Laser");
    printer.SetOrientation(kUiOrientationLandscape);
    printer.SetPaper(kUiPaperUser);
    printer.SetPaperSizeDevice({4960, 7016});
    printer.SetCopyCount(3);
    printer.SetCollate(true);
    printer.EnablePrintFile(true);
    printer.SetPrintFile("/tmp/out.ps");

    TwPrintContextDescriptor context;
    context.ReadPrinterSettings(printer);
    EXPECT_EQ(Narrow(context.PrinterDescriptor.Name), "Laser");
    EXPECT_EQ(context.PrinterDescriptor.PaperOrientation, kUiOrientationLandscape);
    // The 16-bit paper value has all its bits set. Carried over with its sign it would become
    // 0xFFFFFFFF in the 32-bit field.
    EXPECT_EQ(context.PrinterDescriptor.PaperFormat, 0xFFFFu) << "widened without sign";
    EXPECT_EQ(context.PrinterDescriptor.PaperSize, (UiSize{4960, 7016}));
    EXPECT_EQ(context.PrinterOptions.CopyCount, 3);
    // The printer has a single collate setting, and reading it fills both fields.
    EXPECT_TRUE(context.PrinterOptions.Collate && context.PrinterOptions.Sort);
    ASSERT_TRUE(context.PrinterOptions.FileName.HasValue());
    EXPECT_EQ(Narrow(*static_cast<const ZepString*>(context.PrinterOptions.FileName.Get())),
              "/tmp/out.ps");

    // The name given to SetPrintFile is still in the printer. Switching printing to a file off
    // must be enough for the next reading to empty FileName in the same descriptor.
    printer.EnablePrintFile(false);
    printer.SetCollate(false);
    context.ReadPrinterSettings(printer);
    EXPECT_FALSE(context.PrinterOptions.FileName.HasValue()) << "a file of an earlier reading";
    EXPECT_FALSE(context.PrinterOptions.Collate || context.PrinterOptions.Sort);
}

TEST_F(PrintContextTest, ProcessContextAndIndependentCopies) {
    // Holds as long as nothing earlier in the process has called TwGetPrintContext; the other
    // tests here keep to local descriptors for that reason or not, but must go on doing so.
    EXPECT_FALSE(TwHasPrintContext());
    TwPrintContextDescriptor& context = TwGetPrintContext();
    EXPECT_TRUE(TwHasPrintContext());
    EXPECT_EQ(&TwGetPrintContext(), &context);

    TwSharedPrinter().SetName("First");
    context.ReadPrinterSettings();
    context.Configuration.Name = u"Tasks";
    const CalDate day(2002, 5, 6);
    context.EventViewState.ShownDays.InsertCopy(0, &day);

    TwPrintContextDescriptor copy;
    // The source comes first and the target second. Everything changed from here on must stay out
    // of the copy.
    TwPrintContextDescriptor::StaticClass()->Copy(&context, &copy);
    TwSharedPrinter().SetName("Second");
    context.ReadPrinterSettings();
    context.Configuration.Name = u"Events";
    // Clearing the list is the sharpest check: if the copy shared the sequence, its day would
    // vanish too.
    context.EventViewState.ShownDays.Clear();

    EXPECT_EQ(Narrow(copy.PrinterDescriptor.Name), "First");
    EXPECT_EQ(Narrow(copy.Configuration.Name), "Tasks");
    ASSERT_EQ(copy.EventViewState.ShownDays.GetLength(), 1u);
    EXPECT_EQ(copy.EventViewState.ShownDays.At<CalDate>(0), day);
}

TEST_F(PrintContextTest, PrinterPropertySetSpeaksThePlatformTypes) {
    TwPrinterDescriptor printer;
    // The adapter works on the printer object itself, so the values set below are read back from
    // its plain fields.
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(&printer, false);
    const ZepAny format = set->GetPropertyValue(u"PaperFormat");
    // Reflections are compared by address. The type has to be right before the data is read as a
    // uint32_t on the next line.
    EXPECT_EQ(&format.Type(), &TwPaperFormatReflection());
    EXPECT_EQ(*static_cast<const uint32_t*>(format.Data()), 1u);

    const UiSize letter{2159, 2794};
    ZepAny size;
    // The any is given the reflection along with the address, since the property set expects the
    // platform type that belongs to PaperSize.
    size.Set(TwSizeReflection(), &letter);
    set->SetPropertyValue(u"PaperSize", size);
    EXPECT_EQ(printer.PaperSize, letter);
    const uint32_t landscape = kUiOrientationLandscape;
    ZepAny orientation;
    orientation.Set(TwPaperOrientationReflection(), &landscape);
    set->SetPropertyValue(u"PaperOrientation", orientation);
    EXPECT_EQ(printer.PaperOrientation, landscape);
}

}  // namespace
