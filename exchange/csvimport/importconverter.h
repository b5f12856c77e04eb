// TwImportConverter: the rows of a comma-separated file (a TwCsvReader whose header was read
// and whose column count was accepted) as new events or tasks, through an inserting exchange
// cursor. Each row gets a new Uid; every mapped column goes to the item property of its name
// with the type and range checks of that property; events get their reminder, a missing title
// comes from the description, finished tasks of layout A are completed now, and yearly rows
// of layout B become yearly all-day events.
//
//   TwCsvLayoutATaskReader reader(stream);
//   reader.ReadHeader();
//   reader.SetDefaultColumns();
//   if (reader.CheckColumnCount()) {
//       TwImportConverter c(reader, nullptr);
//       c.ImportTasks(cursor);          // cursor: TwOpenItemCursor(ui, false, true, false)
//   }
#pragma once

#include "exchange/csv/csvreader.h"
#include "exchange/vcalendar/itemcursor.h"
#include "exchange/vcalendar/vcobjects.h"

class TwImportConverter {
  public:
    TwImportConverter(TwCsvReader& reader, TwProgressIndicator* indicator)
        : reader_(reader), indicator_(indicator) {}

    void SetProgress(TwProgressIndicator* indicator, const ZepString& text, uint32_t scale,
                     uint32_t offset);
    void ImportTasks(TwItemCursor& cursor) { Import(cursor, false); }
    void ImportEvents(TwItemCursor& cursor) { Import(cursor, true); }

    // The cursor fields of each kind.
    static const TwSequence& TaskFields();
    static const TwSequence& EventFields();

  private:
    void Import(TwItemCursor& cursor, bool events);
    void ImportRow(TwItemCursor& cursor, bool events);
    void CopyTaskFields(TwObject& item, const ZepString& name);
    void CopyEventFields(TwObject& item, const ZepString& name);
    void CopyCommonFields(TwObject& item, const ZepString& name);
    void CopyReminder(TwObject& item);
    void UpdateProgress(uint64_t position, uint64_t total);

    TwCsvReader& reader_;
    TwProgressIndicator* indicator_;
    ZepString text_;
    uint32_t scale_ = 0;
    uint32_t offset_ = 0;
};
