/*
 * Carries out the import and export commands of the schedule. A command URL leads to a file
 * chooser, the filter picked there decides the format, and a converter then moves items between
 * the file's content and an item cursor. The filter's displayed text is the only link from the
 * chooser back to the format, so the filter strings must differ from one another. Import reads the
 * whole file into memory before converting; export builds the whole text in memory and writes it
 * last.
 */
#include "exchange/commands/exchangecommands.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "datastore/moduleresources.h"
#include "dialogkit/kelwindow.h"
#include "exchange/commands/vcalcompdlgobject.h"
#include "exchange/csv/csvlayouta.h"
#include "exchange/csv/csvlayoutb.h"
#include "exchange/csvimport/importconverter.h"
#include "exchange/vcalendar/vcalendarconverter.h"
#include "options/options.h"
#include "platform/base/filereplace.h"
#include "platform/base/memorystream.h"
#include "platform/win/uifilechooser.h"
#include "platform/win/uimessagebox.h"

namespace {

// These numbers are resource ids: the kText, kTitle and kFilter ones are looked up with
// TwModuleString, and kExportPanel is a dialog. They have to agree with the module's resources.
enum : uint16_t {
    kTextImportEvents = 602,
    kTextExportEvents = 603,
    kTextImportTasks = 604,
    kTextExportTasks = 605,
    kTextCannotOpen = 630,
    kFilterTasksA = 631,
    kFilterEventsA = 632,
    kFilterTasksB = 633,
    kFilterEventsB = 634,
    kFilterEventsVcs = 635,
    kFilterTasksVcs = 636,
    kFilterYearlyB = 637,
    kTitleImport = 638,
    kTitleExport = 639,
    kTextNotStored = 641,
    kTextNotWritten = 643,
    kTextNotRead = 644,
    kExportPanel = 335,
};

constexpr const char16_t* kPatternCsv = u"*.csv";
constexpr const char16_t* kPatternTxt = u"*.txt";
constexpr const char16_t* kPatternVcs = u"*.vcs";

const char16_t* PatternOf(uint16_t filter) {
    switch (filter) {
        case kFilterTasksA:
        case kFilterEventsA:
            return kPatternCsv;
        case kFilterEventsVcs:
        case kFilterTasksVcs:
            return kPatternVcs;
        // The three layout B filters come here, and so would a newly added filter without a case
        // of its own.
        default:
            return kPatternTxt;
    }
}

// The filter to preselect is passed on as a position, not an id: with tasks A, tasks B and tasks
// Vcs listed and the last one selected, the index is 2. If the id is not in the list, no selection
// is made.
void AddFilters(UiFileChooser& dialog, std::initializer_list<uint16_t> filters, uint16_t selected) {
    size_t index = 0;
    for (uint16_t f : filters) {
        if (f == selected)
            dialog.SetSelectedFilter(index);
        dialog.AddFilter(TwModuleString(f), PatternOf(f));
        ++index;
    }
}

bool IsFilter(const ZepString& text, uint16_t filter) {
    // An empty text matches nothing, so a chooser that returns no filter is not mistaken for a
    // format whose string is empty.
    return !text.IsEmpty() && text == TwModuleString(filter);
}

ZepString Substitute(ZepString text, std::u16string_view name, const std::string& value) {
    std::u16string t(text.View());
    // Each byte becomes one UTF-16 unit, which is right for ASCII only; the callers here pass
    // decimal numbers.
    const std::u16string v(value.begin(), value.end());
    // The search resumes behind the inserted text, so a value that contained the placeholder
    // itself would not be replaced endlessly.
    for (size_t at = t.find(name); at != std::u16string::npos; at = t.find(name, at + v.size()))
        t.replace(at, name.size(), v);
    return ZepString(std::move(t));
}

void Message(TwExchangeFrame& frame, const ZepString& text) {
    UiMessageBox box(frame.GetWindow(), kUiMessageOk | kUiMessageIconWarning, text);
    box.Execute();
}

// The total includes the refused items: with 8 stored and 2 refused, $(COUNT) becomes 2 and
// $(TOTAL) becomes 10. Nothing is shown when none was refused.
void ReportRefused(TwExchangeFrame& frame, uint32_t refused, uint32_t total) {
    if (refused == 0)
        return;
    ZepString text =
        Substitute(TwModuleString(kTextNotStored), u"$(COUNT)", std::to_string(refused));
    Message(frame, Substitute(text, u"$(TOTAL)", std::to_string(total)));
}

// The whole file, at most `limit` bytes; false when it cannot be read or is larger.
bool ReadFile(const ZepString& path, uint64_t limit, std::vector<uint8_t>& out) {
    // With an error code passed in, the file system calls report failure through it instead of
    // throwing.
    std::error_code error;
    const std::filesystem::path p(path.ToUtf8());
    if (!std::filesystem::is_regular_file(p, error))
        return false;
    const uint64_t size = std::filesystem::file_size(p, error);
    // The size is checked before the buffer grows, so an oversized file costs no memory. A file of
    // exactly the limit is accepted.
    if (error || size > limit)
        return false;
    std::ifstream in(p, std::ios::binary);
    out.resize(static_cast<size_t>(size));
    // A file that became shorter since its size was taken fails the read. An empty file succeeds
    // with no bytes. After false, the content of the buffer is not to be used.
    return in && in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
}

// Ties the status indicator to a scope, so that each early return in the commands ends it too. The
// frame may supply none; Get then returns null, and that is what the converters receive. It is
// declared before the converter that is given its pointer, and therefore outlives it.
class Indicator {
  public:
    Indicator(TwExchangeFrame& frame, uint16_t text) : indicator_(frame.CreateStatusIndicator()) {
        if (indicator_)
            indicator_->Start(TwModuleString(text), 100);
    }
    ~Indicator() {
        if (indicator_)
            indicator_->End();
    }
    TwProgressIndicator* Get() const { return indicator_.get(); }

  private:
    std::unique_ptr<TwProgressIndicator> indicator_;
};

// Unknown kinds give null. TwScheduleImport uses the result unchecked, so each layout in its table
// needs a case here.
std::unique_ptr<TwCsvReader> MakeReader(uint16_t kind, DataStream& stream) {
    switch (kind) {
        case kTwCsvLayoutATasks:
            return std::make_unique<TwCsvLayoutATaskReader>(stream);
        case kTwCsvLayoutAEvents:
            return std::make_unique<TwCsvLayoutAEventReader>(stream);
        case kTwCsvLayoutBEvents:
            return std::make_unique<TwCsvLayoutBEventReader>(stream);
        case kTwCsvLayoutBTasks:
            return std::make_unique<TwCsvLayoutBTaskReader>(stream);
        case kTwCsvLayoutBYearly:
            return std::make_unique<TwCsvLayoutBYearlyReader>(stream);
        default:
            return nullptr;
    }
}

}  // namespace

// True means the URL was recognised, not that the command succeeded: a cancelled or failed import
// returns true as well.
bool TwExchangeDispatch(TwExchangeFrame& frame, const ZepString& url) {
    if (url == u".zep:tw/importHolidays") {
        frame.LoadComponent(u"macro://#Schedule.CalendarMain.CalWayfinderTable", u"_blank");
        return true;
    }
    if (url == u".zep:tw/showPropertyDialog")
        return true;
    // Import and export URLs match by containing the text, so variants are taken too. Only the
    // exact "ScheduleImportTasks" or "ScheduleExportTasks" URL narrows the command to tasks.
    if (url.Find(u".zep:tw/ScheduleImport") >= 0) {
        TwScheduleImport(frame, url == u".zep:tw/ScheduleImportTasks");
        return true;
    }
    if (url.Find(u".zep:tw/ScheduleExport") >= 0) {
        TwScheduleExport(frame, url == u".zep:tw/ScheduleExportTasks");
        return true;
    }
    return false;
}

void TwScheduleImport(TwExchangeFrame& frame, bool tasksOnly) {
    UiFileChooser dialog(frame.GetWindow(), UiFileChooser::kOpen);
    if (tasksOnly)
        AddFilters(dialog, {kFilterTasksA, kFilterTasksB, kFilterTasksVcs}, kFilterTasksVcs);
    else
        AddFilters(dialog,
                   {kFilterTasksVcs, kFilterEventsVcs, kFilterTasksA, kFilterEventsA, kFilterTasksB,
                    kFilterEventsB, kFilterYearlyB},
                   kFilterEventsVcs);
    dialog.SetText(TwModuleString(kTitleImport));
    // Execute returns 1 when a file was chosen; anything else ends the command without a message.
    if (dialog.Execute() != 1)
        return;
    const TwExchangeLimits limits;
    std::vector<uint8_t> bytes;
    if (!ReadFile(dialog.GetPath(), limits.maxFileBytes, bytes)) {
        Message(frame, TwModuleString(kTextCannotOpen));
        return;
    }
    // The stream is made over a span of the bytes, which are declared earlier and so outlive it.
    MemoryStream stream{std::span<const uint8_t>(bytes)};
    const ZepString filter = dialog.GetSelectedFilterText();
    // Zero stands for "not a CSV layout" and leads to the vCalendar part below, so no layout
    // constant may be zero.
    uint16_t kind = 0;
    const std::pair<uint16_t, uint16_t> kinds[] = {{kFilterTasksA, kTwCsvLayoutATasks},
                                                   {kFilterTasksB, kTwCsvLayoutBTasks},
                                                   {kFilterEventsA, kTwCsvLayoutAEvents},
                                                   {kFilterEventsB, kTwCsvLayoutBEvents},
                                                   {kFilterYearlyB, kTwCsvLayoutBYearly}};
    for (const auto& [f, k] : kinds)
        if (kind == 0 && IsFilter(filter, f))
            kind = k;

    if (kind != 0) {
        // The yearly layout is imported as events, though it has a reader of its own.
        const bool events = kind == kTwCsvLayoutAEvents || kind == kTwCsvLayoutBEvents ||
                            kind == kTwCsvLayoutBYearly;
        Indicator indicator(frame, events ? kTextImportEvents : kTextImportTasks);
        std::unique_ptr<TwCsvReader> reader = MakeReader(kind, stream);
        reader->ReadHeader();
        reader->SetDefaultColumns();
        // The header and the default columns come first because the check judges the outcome of
        // both. A mismatch ends the import before a cursor is opened, so nothing is stored.
        if (!reader->CheckColumnCount())
            return;
        TwImportConverter converter(*reader, indicator.Get());
        converter.SetProgress(indicator.Get(), ZepString(), 100, 0);
        TwItemCursor cursor = TwOpenItemCursor(frame.GetUIConfiguration(), events, true, false);
        if (events)
            converter.ImportEvents(cursor);
        else
            converter.ImportTasks(cursor);
        ReportRefused(frame, cursor.GetStoreFailures(),
                      cursor.GetStored() + cursor.GetStoreFailures());
        return;
    }
    const bool events = IsFilter(filter, kFilterEventsVcs);
    if (!events && !IsFilter(filter, kFilterTasksVcs))
        return;
    Indicator indicator(frame, events ? kTextImportEvents : kTextImportTasks);
    TwVCalendarConverter converter(0);
    converter.SetLimits(limits);
    // The indicator's 100 steps are shared: parsing takes the first 50, and the call after it
    // gives storing the 50 that start at 50. The CSV import has a single phase and takes all 100.
    converter.SetProgress(indicator.Get(), ZepString(), 50, 0);
    // The whole file is parsed before the cursor is opened, so a file that does not parse leaves
    // the schedule untouched.
    if (!converter.ParseStream(stream))
        return;
    converter.SetProgress(indicator.Get(), ZepString(), 50, 50);
    TwItemCursor cursor = TwOpenItemCursor(frame.GetUIConfiguration(), events, true, true);
    if (!cursor)
        return;
    // The policy depends on the cursor's view, so it can be made only once the cursor is open, and
    // it has to be set before any item is read.
    converter.SetPolicy(TwMakeViewImportPolicy(
        cursor.Get()->GetView(), TwOptions::Get().TimeZoneUid, frame.GetAllowedMailAddresses()));
    if (events)
        converter.ReadEvents(cursor);
    else
        converter.ReadTasks(cursor);
    ReportRefused(frame, cursor.GetStoreFailures(), cursor.GetStored() + cursor.GetStoreFailures());
}

void TwScheduleExport(TwExchangeFrame& frame, bool tasksOnly) {
    UiFileChooser dialog(frame.GetWindow(), UiFileChooser::kSave);
    if (tasksOnly)
        AddFilters(dialog, {kFilterTasksVcs}, kFilterTasksVcs);
    else
        AddFilters(dialog, {kFilterTasksVcs, kFilterEventsVcs}, kFilterEventsVcs);
    dialog.SetText(TwModuleString(kTitleExport));
    // Declared before the panel, which is given its address: locals are destroyed in reverse
    // order, so the panel goes first. The chooser, declared earlier still, outlives the panel it
    // shows.
    TwVCalCompDlgObject options;
    std::unique_ptr<KelWindow> panel;
    // Without module resources the chooser appears without the panel, and the export uses the
    // options as they were constructed.
    if (const ResourceManager* module = TwModuleResources()) {
        panel = std::make_unique<KelWindow>(
            &dialog, ResourceId(kExportPanel, kResourceTypeDialog, module), &options);
        dialog.SetExtra(panel.get());
        panel->Show();
        panel->LoadValues();
    }
    if (dialog.Execute() != 1)
        return;
    const ZepString filter = dialog.GetSelectedFilterText();
    const bool events = IsFilter(filter, kFilterEventsVcs);
    if (!events && !IsFilter(filter, kFilterTasksVcs))
        return;
    if (panel)
        panel->StoreValues();
    std::string text;
    {
        Indicator indicator(frame, events ? kTextExportEvents : kTextExportTasks);
        TwVCalendarConverter converter(options.Flavour());
        converter.SetProgress(indicator.Get(), ZepString(), 99, 0);
        // "Use the filter" keeps the view's filter; without it every item of the kind goes.
        TwItemCursor cursor = TwOpenItemCursor(frame.GetUIConfiguration(), events, false,
                                               options.VCalExportUseFilter == 0);
        if (!cursor) {
            // An empty file would pass for an export of nothing: say so and write nothing.
            Message(frame, TwModuleString(kTextNotRead));
            return;
        }
        if (events)
            converter.WriteEvents(cursor);
        else
            converter.WriteTasks(cursor);
        // Takes the indicator away from the converter before the text is fetched.
        converter.SetProgress(nullptr, ZepString(), 0, 0);
        text = converter.WriteMemory();
    }
    // Reached only with the complete text, after the block above has released the cursor and ended
    // the indicator. When the items could not be read, the function has already returned and an
    // existing file keeps its content.
    if (!ReplaceFileContents(std::filesystem::path(dialog.GetPath().ToUtf8()), text))
        Message(frame, TwModuleString(kTextNotWritten));
}
