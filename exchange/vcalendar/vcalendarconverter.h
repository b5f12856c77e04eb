// TwVCalendarConverter: vCalendar 1.0 text to and from the events and tasks of a calendar,
// through the exchange cursors (itemcursor.h). Reading makes one new row per VEVENT or VTODO
// of the parsed objects; writing builds one VCALENDAR with one block per cursor row.
//
//   TwVCalendarConverter reader(0);
//   reader.SetPolicy(TwMakeViewImportPolicy(view, u"cet", {u"anna@example.org"}));
//   if (reader.ParseMemory(text.data(), text.size()))
//       reader.ReadEvents(insertCursor);
//
//   TwVCalendarConverter writer(0);
//   writer.WriteEvents(readCursor);
//   std::string text = writer.WriteMemory();
//
// Flavours: 0 plain; 1 lone LFs become CR LF, tasks carry START, no CATEGORIES, events and
// tasks share one VCALENDAR; 2 no tasks at all.
//
// What outside text may not do: its UID never becomes the key of a stored item (every item
// gets a new Uid); X-TIMEZONEUID is kept only when it names a zone of the calendar, else the
// item is in UTC; times without "Z" are local times of the calendar's zone; a mail alarm keeps
// its address only when the policy allows it and a sound alarm only a known sound name, each
// otherwise becomes a plain reminder window at the same time.
#pragma once

#include <functional>
#include <vector>

#include "exchange/vcalendar/itemcursor.h"
#include "exchange/vcalendar/vcobjects.h"
#include "platform/base/datetime.h"

struct TwVCalImportPolicy {
    // The zone of times written without "Z"; empty or unknown: UTC.
    ZepString floatingZoneUid;
    // Whether the calendar has a zone of that Uid; unset: none has.
    std::function<bool(const ZepString&)> zoneExists;
    // A local time of a zone of the calendar in UTC.
    std::function<DateTime(const ZepString&, const DateTime&)> toUtc;
    // Addresses a mail alarm may send to (the user's own and those the user allowed),
    // compared without regard to case.
    std::vector<ZepString> mailAddresses;
    // Sound names a sound alarm may name; an empty name is the standard sound.
    std::vector<ZepString> knownSounds{u"alarm.wav"};
};

// A policy whose zones are those of the view's calendar ("Rights.TimeZones").
TwVCalImportPolicy TwMakeViewImportPolicy(const ZepRef<XRemoteScheduleDataView>& view,
                                          const ZepString& floatingZoneUid,
                                          std::vector<ZepString> mailAddresses);

class TwVCalendarConverter : public TwVCObjects {
  public:
    explicit TwVCalendarConverter(int32_t flavour) : TwVCObjects(flavour) {}

    void SetPolicy(TwVCalImportPolicy policy) { policy_ = std::move(policy); }

    void ReadEvents(TwItemCursor& cursor) { ReadItems(cursor, "VEVENT"); }
    void ReadTasks(TwItemCursor& cursor) { ReadItems(cursor, "VTODO"); }
    void ReadItems(TwItemCursor& cursor, const char* block);

    void WriteEvents(TwItemCursor& cursor) { WriteItems(cursor, "VEVENT"); }
    void WriteTasks(TwItemCursor& cursor) { WriteItems(cursor, "VTODO"); }
    void WriteItems(TwItemCursor& cursor, const char* block);

    // A date-time value as the reader takes it: "yyyymmdd", optionally "Thhmm[ss]", optionally
    // "Z"; blanks around it ignored. False for anything else.
    struct TimeValue {
        DateTime value;
        bool utc = false;
        bool dateOnly = false;
    };
    static bool ParseTime(const std::string& text, TimeValue& out);

  private:
    void ReadItem(TwObject& row, VObject* item, bool events);
    bool ReadCommonProperty(TwObject& row, VObject* p, VObject* item);
    void ReadEventProperty(TwObject& row, VObject* p);
    void ReadTaskProperty(TwObject& row, VObject* p);
    void ReadAttendee(TwObject& participant, VObject* p, VObject* item);
    void ReadLink(TwObject& link, VObject* p, VObject* item);
    void ReadAlarms(TwObject& row, VObject* item);
    void ReadRecurrences(TwObject& row, VObject* item);
    void ParseRRule(TwObject& recurrence, const std::string& rule, const DateTime& start);
    // The value as UTC; false when it is not a time.
    bool ReadUtc(VObject* p, DateTime& out) const;
    bool ToUtc(const std::string& text, DateTime& out) const;

    void WriteCommonProperties(TwObject& row, VObject* item);
    void WriteEventProperties(TwObject& row, VObject* item);
    void WriteTaskProperties(TwObject& row, VObject* item);
    void WriteRRule(TwObject& recurrence, TwObject& row, VObject* item);
    void WriteAlarm(TwObject& reminder, TwObject& row, VObject* item);
    ZepString NextKey();

    TwVCalImportPolicy policy_;
    ZepString itemZone_;  // of the item being read
};
