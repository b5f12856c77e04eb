// A configured calendar-server entry (TwCalendarServerPath): where the server is, the account
// to log in with, whether this entry's calendar is shared on a port, and the calendars that
// have settings (TwCalendarOptions). The entry whose Uid is empty is the local calendar. The
// Password is a scrambled property: the options file never holds it in plain text.
#pragma once

#include "options/namedoptions.h"

class TwCalendarOptions : public TwObject {
    TW_RECORD_CLASS(TwCalendarOptions)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwBool ShowAlarms = 0;  // reminders are scheduled for this calendar
    ZepString CalendarUid;
};

class TwCalendarServerPath : public TwNamedOptions {
    TW_RECORD_CLASS(TwCalendarServerPath)
  public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint16_t kDefaultSharePort = 4243;
    static void RegisterProperties(TwObjectClass& c);

    TwBool ShareCalendar = 0;
    uint16_t SharePort = kDefaultSharePort;
    ZepString ServerURL;
    ZepString Login;
    ZepString Password;
    TwSequence Calendars{TwCalendarOptions::StaticClass()};
};
