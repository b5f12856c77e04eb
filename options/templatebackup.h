// TwTemplateBackup: the four current option sets of a window as they were loaded from their
// templates, so that saving can tell which of them the user edited. Never stored.
#pragma once

#include "options/filteroptions.h"
#include "options/styleoptions.h"

class TwTemplateBackup : public TwObject {
    TW_RECORD_CLASS(TwTemplateBackup)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwTaskFilterOptions TaskFilterOptions;
    TwTaskStyleOptions TaskStyleOptions;
    TwEventFilterOptions EventFilterOptions;
    TwEventStyleOptions EventStyleOptions;
};
