// Date and time texts of the reminders (English forms: "12/24/1998", "15:30") and the
// placeholder replacement of their resource texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/caldate.h"
#include "platform/base/clocktime.h"

std::string TwLocaleDateText(const CalDate& date);
std::string TwLocaleTimeText(const ClockTime& time);

// Every occurrence of `placeholder` in `text` replaced by `value` (the value is not searched).
std::string TwReplaceAll(std::string text, std::string_view placeholder, std::string_view value);
