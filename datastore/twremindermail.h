// The reminder e-mail: an HTML text built from resource texts and the event, put into the
// suite's outbox and sent through a session of the internet library. Event texts are
// written escaped; URLs go into quoted attributes, escaped, so they cannot add markup either.
//
//   TwSendReminderMail(context, event, formUrl, reminderIndex);
#pragma once

#include <cstdint>
#include <string>

#include "platform/obj/zepstring.h"

class TwAlarmContext;
class TwAlarmEvent;

// Resource strings of the mail.
inline constexpr uint16_t kTwMailSubjectText = 362;  // "$(ARG1)" is the title
inline constexpr uint16_t kTwMailSenderText = 364;   // put before the own address
inline constexpr uint16_t kTwMailHeadingText = 365;
inline constexpr uint16_t kTwMailDateLineText = 369;  // dates, times and "\"$(TITLE)\""

// The subject line for the event (UTF-8).
std::string TwReminderSubject(TwAlarmContext& context, const TwAlarmEvent& event);
// The HTML text of the mail (UTF-8).
std::string TwBuildReminderHtml(TwAlarmContext& context, const TwAlarmEvent& event,
                                const ZepString& formUrl, const std::string& subject);

// Sends the mail of the reminder at `reminderIndex` (-1: none); silently nothing without mail
// settings, outbox or recipient.
void TwSendReminderMail(TwAlarmContext& context, const TwAlarmEvent& event,
                        const ZepString& formUrl, int16_t reminderIndex);
