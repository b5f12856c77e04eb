/*
 * Makes the class descriptors of the option records exist by calling their accessors and ignoring
 * the results; the calls matter for their side effect alone. Until a class has been touched, a
 * lookup by name can't be relied on to find it, so a new option class needs its own call here,
 * placed before the records that hold it.
 */
#include "options/registration.h"

#include "options/cursordescriptors.h"
#include "options/explorercontent.h"
#include "options/options.h"
#include "options/printcontext.h"
#include "options/templatebackup.h"

void TwRegisterOptionClasses() {
    // Each StaticClass() makes its descriptor once, which registers it, and fills its table.
    TwNamedOptions::StaticClass();
    TwFilterOptions::StaticClass();
    TwEventFilterOptions::StaticClass();
    TwTaskFilterOptions::StaticClass();

    TwSortInfo::StaticClass();
    TwOpenGroupInfo::StaticClass();
    TwBrowserColumnConfig::StaticClass();
    TwBrowserConfig::StaticClass();
    TwTaskBrowserConfig::StaticClass();
    TwUsersBrowserConfig::StaticClass();

    TwViewCategoryColorObject::StaticClass();
    TwViewCategoryColorList::StaticClass();
    TwViewDateObject::StaticClass();
    TwViewDateList::StaticClass();
    TwSmallCalendarOptions::StaticClass();
    TwEventViewOptions::StaticClass();
    TwDayViewOptions::StaticClass();
    TwMonthViewOptions::StaticClass();

    // The task style holds a TwTaskBrowserConfig and the event style the view options, both
    // registered above; TwRunningOptions in turn holds both styles.
    TwTaskStyleOptions::StaticClass();
    TwEventStyleOptions::StaticClass();
    TwComboViewOptions::StaticClass();
    TwRunningOptions::StaticClass();

    // Runs from the inside out: TwOptions comes last because it holds templates, server paths and
    // environments.
    TwTemplates::StaticClass();
    TwCalendarOptions::StaticClass();
    TwCalendarServerPath::StaticClass();
    TwEnvironmentOptions::StaticClass();
    TwOptions::StaticClass();

    TwTemplateBackup::StaticClass();

    TwCursorDescriptor::StaticClass();
    TwColumnDescriptor::StaticClass();
    TwTaskStyleDescriptor::StaticClass();
    TwUIConfiguration::StaticClass();

    TwPaperOrientationType::Instance();
    TwPaperFormatType::Instance();
    TwSizeType::Instance();
    TwEventViewStateDescriptor::StaticClass();
    TwPrinterDescriptor::StaticClass();
    TwPrinterOptions::StaticClass();
    TwPrintContextDescriptor::StaticClass();

    TwContentTypeType::Instance();
    TwSortingInfoType::Instance();
    TwExplorerContentProperties::StaticClass();
}
