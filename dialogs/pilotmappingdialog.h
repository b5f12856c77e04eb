// TwPilotMappingDialog: the handheld synchronisation dialog (resource 313) over one set of the
// conduit's preferences. The switches and the kind of synchronisation bind by name; the
// dialog itself fills the calendar-server entries, the users of the chosen entry and the
// categories of its logged-in user, and keeps the table of category mappings: a desktop
// category beside a handheld category, added and removed by the user. On OK the table becomes
// the preferences' TodoCategoryMap and the chosen user their CalendarUid. Handheld categories
// and users are kept by their ids: two of one name stay apart.
//
//   TwPilotMappingDialog dialog(prefs, handheldCategories, views);
//   if (dialog.Execute() == 1) ...   // prefs holds the edited values
#pragma once

#include <functional>
#include <vector>

#include "dialogkit/keldialog.h"
#include "objectmodel/items/syncrecords.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/twsequence.h"
#include "remote/interfaces.h"

class UiListBox;
class UiComboBox;

inline constexpr uint16_t kTwPilotMappingDialogResource = 313;

// One row of the mapping table.
class TwSyncMappingBrowserObject : public TwObject {
    TW_RECORD_CLASS(TwSyncMappingBrowserObject)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString PCCategory;
    ZepString HHCategory;
};

// A logged-in data view of a calendar-server entry and the Uid of its user; an empty view
// when the entry does not exist or cannot be reached.
struct TwPilotDataView {
    ZepRef<XRemoteScheduleDataView> view;
    ZepString userUid;
};
using TwPilotDataViewSource = std::function<TwPilotDataView(const ZepString& serverUid)>;

// A calendar-server entry of the options as the dialog offers it.
struct TwPilotServerEntry {
    ZepString uid;
    ZepString name;
};

class TwPilotMappingDialog : public KelDialog {
  public:
    // `handheldCategories` (a sequence of TwSyncHHCategory) is the caller's and must outlive
    // the dialog. Mappings whose handheld category is gone leave `prefs` at once.
    TwPilotMappingDialog(TwSyncPrefs& prefs, const TwSequence& handheldCategories,
                         std::vector<TwPilotServerEntry> servers, TwPilotDataViewSource views);
    ~TwPilotMappingDialog() override;

    void LoadValues() override;
    void StoreValues() override;
    void HandleAction(const ZepString& name) override;

    // The table: rows of TwSyncMappingBrowserObject in order, and the current row (-1: none).
    const TwSequence& Rows() const { return rows_; }
    int CurrentRow() const;
    UiListBox* CategoryList() const { return categories_; }
    UiListBox* PilotCategoryList() const { return pilotCategories_; }
    UiListBox* CalendarList() const { return calendars_; }
    UiListBox* MappingList() const { return mappings_; }
    UiComboBox* ServerList() const { return servers_; }
    bool AddEnabled() const;
    bool RemoveEnabled() const;

    // The selection handlers.
    long OnServerPathSelect(void*);
    long UpdateButtons(void* = nullptr);

  private:
    static std::unique_ptr<UiWindow> CreateMappingTable(UiWindow* parent, void* self);
    ZepString SelectedServerUid() const;
    static ZepString Selected(const UiListBox* list);
    void ShowRow(const TwSyncMappingBrowserObject& row);

    TwSyncPrefs& prefs_;
    const TwSequence& handheld_;
    std::vector<TwPilotServerEntry> serverEntries_;
    TwPilotDataViewSource views_;
    TwSequence rows_{TwSyncMappingBrowserObject::StaticClass()};
    // The handheld category of each row by its id, not by its name, which two may share.
    std::vector<uint16_t> rowUids_;
    std::vector<ZepString> calendarUids_;  // the Uid of each entry of the calendar list
    UiComboBox* servers_ = nullptr;
    UiListBox* calendars_ = nullptr;
    UiListBox* categories_ = nullptr;
    UiListBox* pilotCategories_ = nullptr;
    UiListBox* mappings_ = nullptr;
};
