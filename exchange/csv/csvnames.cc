/*
 * Holds the word lists that LookupValue searches as plain text: each word must be followed
 * directly by its code in parentheses, and the empty string at the end stops the search.
 */
#include "exchange/csv/csvnames.h"

const char16_t* const TwCsvOnOffNames[] = {u"Ein(1), Aus(0)", u"True(1), False(0)", u""};

const char16_t* const TwCsvPriorityNames[] = {u"Niedrig(5), Normal(3), Hoch(1)",
                                              u"Low(5), Normal(3), High(1)", u""};

const char16_t* const TwCsvTaskStateNames[] = {
    u"Nicht begonnen(1), In Bearbeitung(2), Erledigt(3), Wartet auf jemand anderen(4), "
    u"Zur\u00fcckgestellt(5), In Wartestellung(4)",
    u"Not Started(1),In Progress(2), Completed(3), Waiting on someone else(4), Deferred(5)", u""};

const char16_t* const TwCsvLayoutBPriorityNames[] = {
    u"Priority 1(1), Priority 2(2), Priority 3(3), Unprioritized(5)", u""};
