// The login dialog of a calendar server whose login was refused: dialog 354 over a
// TwLoginObject, its text naming the login and the server entry that asks. Confirmed values go
// into the entry; with SavePassword also into the options' entry of the same Uid (in memory;
// written with the options' next save).
//
//   if (TwAskForLogin(entry)) retry();      // entry.Login and entry.Password are the new ones
#pragma once

#include "objectmodel/twrecordclass.h"
#include "options/calendarserverpath.h"

inline constexpr uint16_t kTwLoginDialogResource = 354;

class TwLoginObject : public TwObject {
    TW_RECORD_CLASS(TwLoginObject)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwBool SavePassword = 0;
    ZepString Password;
    ZepString Login;
};

// True when the user confirmed; `entry` then holds the entered login and password.
bool TwAskForLogin(TwCalendarServerPath& entry);
