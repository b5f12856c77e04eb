// TwTemplates: the four lists of named option sets kept as templates (task filters, event
// filters, task styles, event styles), held once by the options root and once by every
// environment. A list's name is the kind of its sets followed by "OptionsTemplates", which is
// how the template accessors find it (optionstemplates.h).
#pragma once

#include "options/filteroptions.h"
#include "options/styleoptions.h"

class TwTemplates : public TwObject {
    TW_RECORD_CLASS(TwTemplates)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwSequence TaskFilterOptionsTemplates{TwTaskFilterOptions::StaticClass()};
    TwSequence EventFilterOptionsTemplates{TwEventFilterOptions::StaticClass()};
    TwSequence TaskStyleOptionsTemplates{TwTaskStyleOptions::StaticClass()};
    TwSequence EventStyleOptionsTemplates{TwEventStyleOptions::StaticClass()};
};
