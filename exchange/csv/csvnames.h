// The words that comma-separated files of the two other calendar programs write for choices,
// each with the code the schedule stores. A list holds strings of "word(code)" entries,
// searched in order, and ends with an empty string (see TwCsvReader::LookupValue).
#pragma once

// "Ein"/"Aus", "True"/"False".
extern const char16_t* const TwCsvOnOffNames[];
// Low 5, Normal 3, High 1, in German and English.
extern const char16_t* const TwCsvPriorityNames[];
// Not started 1 .. deferred 5, in German and English.
extern const char16_t* const TwCsvTaskStateNames[];
// "Priority 1" .. "Priority 3", "Unprioritized" 5.
extern const char16_t* const TwCsvLayoutBPriorityNames[];
