/*
 * Reads the events of one week through a cursor of the schedule service and draws them as seven
 * day columns. TwPrintCommand is the entry: it settles the template and the printer, with or
 * without the dialog, goes back to the Monday, and hands the result of TwReadWeekItems to
 * TwPrintWeek. Reading only narrows the events to those that may touch the week; TwPrintWeek
 * decides the days each one appears on. A failed read gives an empty list, which prints as a week
 * without events.
 */
#include "exchange/print/weekprintout.h"

#include <algorithm>

#include "datastore/twmanager.h"
#include "exchange/print/printdialog.h"
#include "exchange/vcalendar/itemcursor.h"
#include "exchange/vcalendar/rowaccess.h"
#include "objectmodel/matchrules.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/propertyset.h"
#include "options/cursordescriptors.h"
#include "platform/desk/deskschedule.h"
#include "platform/win/uiprintjob.h"

namespace {

// In the page's units. kHeader is the room for the heading above the columns, kDayHeader the title
// strip in each column, kLine the height of one event row.
constexpr int kMargin = 24;
constexpr int kHeader = 48;
constexpr int kDayHeader = 22;
constexpr int kLine = 16;

// Indexed by the offset from the first day, so the names are right only when that day is a Monday.
const char16_t* const kDayNames[] = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                     u"Friday", u"Saturday", u"Sunday"};

ZepString Two(int n) {
    return ZepString::FromUtf8((n < 10 ? "0" : "") + std::to_string(n));
}
ZepString DateText(const CalDate& d) {
    return Two(d.Day()) + u"." + Two(d.Month()) + u"." +
           ZepString::FromUtf8(std::to_string(d.Year()));
}
ZepString TimeText(const ClockTime& t) {
    return Two(t.Hours()) + u":" + Two(t.Minutes());
}

// Both edges are inclusive, hence the + 1: Box(0, 0, 9, 9) is 10 by 10.
UiRect Box(int left, int top, int right, int bottom) {
    return UiRect(UiPoint(left, top), UiSize(right - left + 1, bottom - top + 1));
}

// Appends to the filter, so conditions already in it remain.
void AddCondition(TwSequence& filter, const char16_t* name, uint16_t op, const DateTime& value) {
    auto* q = static_cast<TwPropertyQuery*>(filter.InsertNew(filter.GetLength()));
    q->PropertyName = name;
    q->Operator = op;
    q->Value = TwAny(&value, TwDateTimeType::Instance());
}

}  // namespace

std::vector<TwPrintItem> TwReadWeekItems(const ZepRef<ZepPropertySetFace>& uiConfiguration,
                                         CalDate first) {
    std::vector<TwPrintItem> out;
    auto* set = dynamic_cast<TwPropertySet*>(uiConfiguration.Get());
    auto* ui = set ? dynamic_cast<TwUIConfiguration*>(set->GetObject()) : nullptr;
    // Also reached for a null configuration, as dynamic_cast passes null through.
    if (!ui)
        return out;
    TwCursorDescriptor& d = ui->EventCursorDescriptor;
    TwSequence fields(TwUStringType::Instance());
    // The rows are read back below by these same names, so the two places must change together.
    for (const char16_t* n : {u"Title", u"StartDate", u"EndDate", u"DayEvent"}) {
        const ZepString name(n);
        fields.InsertCopy(fields.GetLength(), &name);
    }
    d.Fields.Assign(fields);
    d.Sorting.Clear();
    d.Grouping.Clear();
    // Together these select events that overlap the week, including ones begun earlier. For Monday
    // 1 June: start before 8 June 00:00 (the negated "greater or equal") and end at or after 1
    // June 00:00. An earlier event ending exactly at that midnight passes here but is given no day
    // in TwPrintWeek.
    AddCondition(d.Filter, u"StartDate", kTwOpGreaterOrEqual | kTwOpNegate,
                 DateTime{first + 7, ClockTime()});
    AddCondition(d.Filter, u"EndDate", kTwOpGreaterOrEqual, DateTime{first, ClockTime()});
    ZepRef<ZepInterface> manager = TwNewManager();
    auto service = ZepQuery<DeskScheduleService>(manager.Get(), kZepIdScheduleService);
    if (!service)
        return out;
    ZepRef<TwPropertySet> descriptor = TwPropertySet::GetAdapter(&d, false);
    ZepRef<ZepInterface> navigation;
    try {
        navigation = service->OpenCursor(
            ZepRef<ZepPropertySetFace>(static_cast<ZepPropertySetFace*>(descriptor.Get())));
    } catch (const std::exception&) {
        return out;
    }
    TwItemCursor cursor(ZepRef<TwCursor>(dynamic_cast<TwCursor*>(navigation.Get())));
    for (size_t i = 0; i < cursor.GetRowCount(); ++i) {
        cursor.MoveTo(i);
        TwObject& row = *cursor.CurrentRow();
        TwPrintItem item;
        // A value the row does not have leaves the item's default.
        if (const ZepString* t = TwRowText(row, u"Title"))
            item.title = *t;
        if (const DateTime* s =
                TwRowMember<DateTime>(row, u"StartDate", TwDateTimeType::Instance()))
            item.start = *s;
        if (const DateTime* e = TwRowMember<DateTime>(row, u"EndDate", TwDateTimeType::Instance()))
            item.end = *e;
        if (const TwBool* b = TwRowMember<TwBool>(row, u"DayEvent", TwBoolType::Instance()))
            item.dayEvent = *b != 0;
        out.push_back(std::move(item));
    }
    return out;
}

int TwPrintWeek(const UiPrinter& settings, const TwPrintTemplate& chosen, CalDate first,
                const std::vector<TwPrintItem>& items) {
    // A copy, so the template's orientation does not reach the caller's settings.
    UiPrinter printer = settings;
    printer.SetOrientation(chosen.landscape ? kUiOrientationLandscape : kUiOrientationPortrait);
    UiPrintJob job(printer, chosen.title);
    if (!job.IsOpen())
        return -1;
    // Each day's events in time order, all-day events first.
    std::vector<std::vector<const TwPrintItem*>> days(7);
    for (const TwPrintItem& item : items) {
        for (int d = 0; d < 7; ++d) {
            const CalDate day = first + d;
            const bool starts = item.start.date <= day;
            // An event ending at midnight does not count for the day that begins then: 2 June
            // 22:00 to 4 June 00:00 appears on the 2nd and 3rd only. The second test keeps an
            // event that starts and ends on the same day, even one of no length at midnight.
            const bool lasts = item.end.date > day ||
                               (item.end.date == day && item.start.date == day) ||
                               (item.end.date == day && item.end.time.Packed() > 0);
            if (starts && lasts)
                days[static_cast<size_t>(d)].push_back(&item);
        }
    }
    for (auto& day : days)
        std::stable_sort(day.begin(), day.end(), [](const TwPrintItem* a, const TwPrintItem* b) {
            if (a->dayEvent != b->dayEvent)
                return a->dayEvent;
            return a->start < b->start;
        });

    const UiSize page = job.GetPageSize();
    const int columnWidth = (page.width - 2 * kMargin) / 7;
    // A page 595 high has (595 - 48 - 48 - 22) / 16 = 29 rows. The minimum of 1 keeps the page
    // count below from dividing by zero.
    const int perColumn = std::max(1, (page.height - 2 * kMargin - kHeader - kDayHeader) / kLine);
    size_t busiest = 0;
    for (const auto& day : days)
        busiest = std::max(busiest, day.size());
    // Rounds up: 45 events at 29 rows give 73 / 29 = 2 pages. An empty week still gets one page
    // with its empty columns.
    const int pages = std::max<int>(1, static_cast<int>((busiest + perColumn - 1) / perColumn));
    const UiFont bold = UiFont::Standard().WithBold(true);
    for (int p = 0; p < pages; ++p) {
        // The job starts with a page of its own, so only later ones are asked for.
        if (p > 0)
            job.NewPage();
        UiCanvas& c = job.Page();
        c.SetTextColor(kUiBlack);
        c.SetLineColor(kUiBlack);
        c.SetFillColor(UiColor::None());
        c.SetFont(bold);
        ZepString heading =
            chosen.title + u" \u2013 " + DateText(first) + u" to " + DateText(first + 6);
        if (p > 0)
            heading = heading + u" (continued)";
        c.DrawText(UiPoint(kMargin, kMargin), heading);
        const int top = kMargin + kHeader;
        for (int d = 0; d < 7; ++d) {
            const int left = kMargin + d * columnWidth;
            const UiRect column =
                Box(left, top, left + columnWidth - 1, top + kDayHeader + perColumn * kLine);
            c.DrawRect(column);
            // Set again for each column, because the rows of the column before leave the standard
            // font.
            c.SetFont(bold);
            c.DrawTextInRect(Box(left + 4, top + 2, left + columnWidth - 4, top + kDayHeader - 2),
                             ZepString(kDayNames[d]) + u" " + DateText(first + d),
                             kUiTextLeft | kUiTextEllipsis);
            c.DrawLine(UiPoint(left, top + kDayHeader),
                       UiPoint(left + columnWidth - 1, top + kDayHeader));
            c.SetFont(UiFont::Standard());
            const auto& day = days[static_cast<size_t>(d)];
            for (int row = 0; row < perColumn; ++row) {
                // Each page goes on where the last one stopped: with 29 rows, row 0 of the second
                // page is event 29. Days that have run out leave their column blank.
                const size_t at = static_cast<size_t>(p * perColumn + row);
                if (at >= day.size())
                    break;
                const TwPrintItem& item = *day[at];
                // On the later days of a longer event the start time is left out, as it belongs to
                // another date.
                const ZepString when = item.dayEvent || item.start.date != first + d
                                           ? ZepString()
                                           : TimeText(item.start.time) + u" ";
                const int y = top + kDayHeader + row * kLine;
                c.DrawTextInRect(Box(left + 4, y + 1, left + columnWidth - 4, y + kLine - 1),
                                 when + item.title, kUiTextLeft | kUiTextEllipsis);
            }
        }
    }
    const int count = job.GetPageCount();
    return job.End() ? count : -1;
}

// True means the URL was one of the two commands, not that something was printed: a cancelled
// dialog and a view without a template return true as well.
bool TwPrintCommand(TwExchangeFrame& frame, const ZepString& url, TwPrintTemplateList& list,
                    const ZepString& view, CalDate day, const UiPrinter& printer) {
    const bool withDialog = url == u".zep:Print";
    if (!withDialog && url != u".zep:PrintDefault")
        return false;
    int16_t chosen = list.FindForView(view);
    UiPrinter output = printer;
    if (withDialog) {
        TwPrintDialog dialog(frame.GetWindow(), list, view);
        dialog.GetPrinter() = printer;
        dialog.SetLoader([&frame](const ZepString& u, const ZepString& target) {
            frame.LoadComponent(u, target);
        });
        if (dialog.Execute() != 1)
            return true;
        // The dialog's choice replaces the match by view, and its printer the one passed in.
        chosen = dialog.GetChosen();
        output = dialog.GetPrinter();
    }
    // Checked against the list as it is now, since deleting templates from the dialog shortens it.
    if (chosen < 0 || static_cast<size_t>(chosen) >= list.GetCount())
        return true;
    const TwPrintTemplate& t = list.Get(static_cast<size_t>(chosen));
    // The week that holds the day, from its Monday.
    const CalDate monday = day - day.DayOfWeek();
    // Wednesday 3 June 2026 gives Monday 1 June. Whichever view asked, the whole week is printed.
    TwPrintWeek(output, t, monday, TwReadWeekItems(frame.GetUIConfiguration(), monday));
    return true;
}
