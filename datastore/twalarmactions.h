// TwRunAlarmActions: what a due alarm does, by the Type bits of its reminder: play a sound
// (bit 2), show the alarm window (bit 1), send an e-mail (bit 4), in that order. An alarm
// without a reminder index (a snoozed window) only shows the window; an index past the
// event's reminders does nothing.
//
//   TwRunAlarmActions(context, TwDueAlarm{index, formUrl}, event);
#pragma once

#include <cstdint>

#include "platform/obj/zepstring.h"

class TwAlarmContext;
class TwAlarmEvent;

struct TwDueAlarm {
    int16_t reminderIndex = -1;
    ZepString formUrl;  // the event's item form
};

void TwRunAlarmActions(TwAlarmContext& context, const TwDueAlarm& alarm, TwAlarmEvent& event);

// Plays `file` (empty: alarm.wav in the configuration folder); the platform's warning beep
// when it cannot be loaded. The sound frees itself when it has played.
void TwPlayAlarmSound(TwAlarmContext& context, const ZepString& file);
