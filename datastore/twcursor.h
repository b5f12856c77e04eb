// TwCursor: the result of one query on one calendar in the shape of a database cursor, for
// the printing, form-letter and import/export code outside the schedule (reached through the
// manager and the service). Rows are the query's objects, sorted by the sorting keys and
// grouped by the grouping keys with every group open (TwBrowserModel, browsermodel.h); the
// caller walks them by index and reads the current row through its property-set face or as
// column and property texts. Edits go back through the data view's updateContainer.
//
// Three kinds: a live cursor follows the calendar and tells its listener; a snapshot cursor
// runs the query once and keeps that answer; an append cursor has no rows and serves NewRow.
// Both take their query's answer in batches, so every row comes, however many: the face's
// 16-bit count and index reach only 65,535 rows, so on a longer cursor GetRowCount refuses
// with a runtime error, and callers in this process walk every row with the wide forms.
//
//   ZepRef<TwCursor> c = TwCursor::MakeSnapshot(view, u"Client.Rights.Tasks", calendar,
//                                               fields, filter, sorting, grouping);
//   for (size_t i = 0; i < c->GetRowCountWide(); ++i) { c->MoveToWide(i); c->GetColumnText(0); }
//   c->NewRow(); c->GetRowSet()->SetPropertyValue(u"Title", ...); c->SetModified(); c->Commit();
#pragma once

#include <cstdint>
#include <memory>

#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"
#include "platform/obj/zepany.h"
#include "platform/obj/zepobject.h"
#include "platform/obj/zeppropertyset.h"
#include "remote/interfaces.h"

class TwAccessModeRowAdapter;
class TwBrowserModel;
class TwGenericObjectClass;
class TwLiveQuery;
class TwObject;
class TwPropertySet;
class TwUpdateTaker;

// The numbers of the cursor's faces in this process.
uint32_t TwGetCursorNavigationId();
uint32_t TwGetCursorColumnsId();
uint32_t TwGetCursorTextsId();
uint32_t TwGetCursorLabelsId();
uint32_t TwGetCursorListenerId();

// The most rows the face's 16-bit count can tell.
inline constexpr uint16_t kTwCursorRowCountMax = 0xFFFF;

// What a cursor tells its listener.
inline constexpr int32_t kTwCursorCleared = 0;
inline constexpr int32_t kTwCursorComplete = 1;
inline constexpr int32_t kTwCursorInserted = 2;
inline constexpr int32_t kTwCursorRemoved = 3;
inline constexpr int32_t kTwCursorChanged = 4;

struct TwCursorEvent {
    ZepRef<ZepInterface> Source;  // the cursor's navigation face
    int32_t Kind = 0;
    int32_t Row = 0;
};

class TwCursorListener : public ZepInterface {
  public:
    virtual void disposing(const ZepEventObject& source) = 0;
    virtual void notify(const TwCursorEvent& event) = 0;

  protected:
    ~TwCursorListener() = default;
};

class TwCursorNavigation : public ZepInterface {
  public:
    virtual void MoveTo(uint16_t index) = 0;
    virtual uint16_t GetRowCount() = 0;
    virtual void DeleteRow() = 0;
    virtual void SetModified() = 0;
    virtual void NewRow() = 0;
    virtual void Commit() = 0;

  protected:
    ~TwCursorNavigation() = default;
};

class TwCursorColumns : public ZepInterface {
  public:
    virtual int32_t GetPosition() = 0;
    virtual ZepString GetColumnText(uint16_t column) = 0;
    virtual ZepAny GetColumnValue(uint16_t column) = 0;

  protected:
    ~TwCursorColumns() = default;
};

class TwCursorTexts : public ZepInterface {
  public:
    virtual ZepString GetPropertyText(const ZepString& name) = 0;

  protected:
    ~TwCursorTexts() = default;
};

class TwCursorLabels : public ZepInterface {
  public:
    virtual ZepString GetPropertyLabel(const ZepString& name) = 0;

  protected:
    ~TwCursorLabels() = default;
};

// The display text of a property value of a container's objects: texts as they are, numbers
// with a value list as their label, dates and times in the locale's form ("date / time"),
// sequences as their key texts joined with ", ".
ZepString TwFormatPropertyValue(const ZepString& container, const ZepString& property,
                                const TwAny& value);

class TwCursor final : public ZepObject,
                       public TwCursorNavigation,
                       public ZepPropertySetFace,
                       public TwCursorColumns,
                       public TwCursorTexts,
                       public TwCursorLabels {
  public:
    ZEP_OBJECT_FACES

    enum class Kind { kLive, kSnapshot, kAppend };

    // `fields`: UString; `filter`: TwPropertyQuery; `sorting`, `grouping`: TwSortInfo.
    static ZepRef<TwCursor> MakeLive(ZepRef<XRemoteScheduleDataView> view,
                                     const ZepString& container, const ZepString& calendarUid,
                                     const TwSequence& fields, const TwSequence& filter,
                                     const TwSequence& sorting, const TwSequence& grouping,
                                     ZepRef<TwCursorListener> listener);
    static ZepRef<TwCursor> MakeSnapshot(ZepRef<XRemoteScheduleDataView> view,
                                         const ZepString& container, const ZepString& calendarUid,
                                         const TwSequence& fields, const TwSequence& filter,
                                         const TwSequence& sorting, const TwSequence& grouping);
    static ZepRef<TwCursor> MakeAppend(ZepRef<XRemoteScheduleDataView> view,
                                       const ZepString& container, const ZepString& calendarUid,
                                       const TwSequence& fields);

    ZepInterface* QueryInterface(uint32_t id) override;

    // Navigation face.
    void MoveTo(uint16_t index) override;
    uint16_t GetRowCount() override;
    void DeleteRow() override;
    void SetModified() override;
    void NewRow() override;
    void Commit() override;

    // Row property-set face: the current row's adapter.
    ZepRef<ZepPropertySetInfoFace> GetPropertySetInfo() override;
    void SetPropertyValue(const ZepString& name, const ZepAny& value) override;
    ZepAny GetPropertyValue(const ZepString& name) override;
    void AddPropertyChangeListener(const ZepString& name,
                                   ZepPropertyChangeListener* listener) override;
    void RemovePropertyChangeListener(const ZepString& name,
                                      ZepPropertyChangeListener* listener) override;
    void AddVetoableChangeListener(const ZepString& name,
                                   ZepVetoableChangeListener* listener) override;
    void RemoveVetoableChangeListener(const ZepString& name,
                                      ZepVetoableChangeListener* listener) override;

    // Column face: the grouping keys, then the sorting keys.
    int32_t GetPosition() override;
    ZepString GetColumnText(uint16_t column) override;
    ZepAny GetColumnValue(uint16_t column) override;
    // Text and label faces.
    ZepString GetPropertyText(const ZepString& name) override;
    ZepString GetPropertyLabel(const ZepString& name) override;

    // For callers in this process. The wide count and index reach every row.
    size_t GetRowCountWide() const;
    void MoveToWide(size_t index);
    TwObject* GetCurrentRow() const { return currentRow_; }
    TwBrowserModel& GetModel() const { return *model_; }
    bool IsModified() const { return modified_; }
    const ZepRef<XRemoteScheduleDataView>& GetView() const { return view_; }
    const ZepString& GetContainer() const { return container_; }
    const ZepString& GetCalendarUid() const { return calendarUid_; }

    class ModelListener;

    // Use the Make functions.
    TwCursor(Kind kind, ZepRef<XRemoteScheduleDataView> view, const ZepString& container,
             const ZepString& calendarUid, const TwSequence& fields, const TwSequence& filter,
             const TwSequence& sorting, const TwSequence& grouping,
             ZepRef<TwCursorListener> listener);

  private:
    ~TwCursor() override;

    void OnModelChanged(size_t row, size_t count, uint16_t kind);
    const ZepString& CurrentUid() const;

    std::unique_ptr<TwGenericObjectClass> recordClass_;
    ZepRef<TwLiveQuery> query_;
    std::unique_ptr<TwAccessModeRowAdapter> rowAdapter_;
    std::unique_ptr<TwBrowserModel> model_;
    std::unique_ptr<ModelListener> modelListener_;
    TwObject* currentRow_ = nullptr;  // owned by rowSet_
    Kind kind_;
    ZepRef<TwPropertySet> rowSet_;
    int32_t rowPosition_ = 0;
    size_t currentIndex_ = 0;
    ZepRef<XRemoteScheduleDataView> view_;
    TwUpdateTaker* taker_ = nullptr;  // the view, when it is one of this process
    int16_t uidIndex_ = -1;
    bool newRow_ = false;
    bool modified_ = false;
    ZepString container_;
    ZepString calendarUid_;
    bool uidAdded_ = false;
    ZepRef<TwCursorListener> listener_;
};
