// Registration of the option record classes. The registrar calls this after the object
// model's registrations (TwRegisterBaseTypes, TwRegisterRecordClasses) and before anything
// looks an option class up by name or reads schedule.cfg; calling it again does nothing.
#pragma once

// Registers the leaf records first, then the records that hold them: TwNamedOptions,
// TwFilterOptions, TwEventFilterOptions, TwTaskFilterOptions; TwSortInfo, TwOpenGroupInfo,
// TwBrowserColumnConfig, TwBrowserConfig, TwTaskBrowserConfig, TwUsersBrowserConfig;
// TwViewCategoryColorObject, TwViewCategoryColorList, TwViewDateObject, TwViewDateList,
// TwSmallCalendarOptions, TwEventViewOptions, TwDayViewOptions, TwMonthViewOptions;
// TwTaskStyleOptions, TwEventStyleOptions; TwComboViewOptions, TwRunningOptions;
// TwTemplates, TwCalendarOptions, TwCalendarServerPath, TwEnvironmentOptions, TwOptions;
// TwTemplateBackup; the descriptors TwCursorDescriptor, TwColumnDescriptor,
// TwTaskStyleDescriptor, TwUIConfiguration; the paper types PaperOrientation, PaperFormat,
// Size and the print records TwEventViewStateDescriptor, TwPrinterDescriptor,
// TwPrinterOptions, TwPrintContextDescriptor; the explorer types ContentType, SortingInfo and
// TwExplorerContentProperties.
void TwRegisterOptionClasses();
