// The compact 8-bit text forms of date-times and durations used by the exchange formats:
// "19981224T153000" (yyyymmdd, T, hhmmss; hundredths dropped) and "+3600" / "-0".
#pragma once

#include <string>
#include <string_view>

#include "objectmodel/twduration.h"
#include "platform/base/datetime.h"

std::string TwFormatDateTimeText(const DateTime& value);
std::string TwFormatDurationText(const TwDuration& value);

// Reads the date from characters 0-3, 4-5 and 6-7 and the time from characters 9-10, 11-12
// and 13-14 (character 8 is not looked at; hundredths are 0). A field the text is too short
// for keeps today's or the current value. A field with anything but digits, or a result that
// is not a valid date and time, gives the empty DateTime (date 0, not valid).
DateTime TwParseDateTimeText(std::string_view text);
