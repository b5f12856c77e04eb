/*
 * Formats dates and times with zero-padded fields and fills placeholders in reminder texts.
 */
#include "datastore/twalarmtexts.h"

#include <cstdio>

std::string TwLocaleDateText(const CalDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.Month(), date.Day(), date.Year());
    return text;
}

std::string TwLocaleTimeText(const ClockTime& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", time.Hours(), time.Minutes());
    return text;
}

std::string TwReplaceAll(std::string text, std::string_view placeholder, std::string_view value) {
    // An empty placeholder would be found again at each position, so the loop below would never
    // end.
    if (placeholder.empty())
        return text;
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}
