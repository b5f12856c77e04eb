// The least of the browsers' model that a cursor needs: TwAccessModeRowAdapter hands the
// objects of a client live query to a TwBrowserModel, which sorts them by its sorting keys,
// groups them by its grouping keys and lists the rows: for every change of a grouping value a
// group row at the depth of that key (1 = the first key), then the object's row one deeper.
// Every group is open. Objects the user may not see at all (an AccessMode without a view bit)
// are left out.
//
//   TwAccessModeRowAdapter rows(*query);
//   TwBrowserModel model(rows, *recordClass);
//   model.SetSorting(sortInfos);  model.SetGrouping(groupInfos);  model.Rebuild();
//   model.GetRow(0).object;  model.GetKeyValue(0, 0);
#pragma once

#include <cstdint>
#include <vector>

#include "datastore/livequery.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"

// What a model tells its listeners (OnModelChanged kinds).
inline constexpr uint16_t kTwModelInserted = 4;
inline constexpr uint16_t kTwModelChanged = 16;
inline constexpr uint16_t kTwModelRemoved = 32;
inline constexpr uint16_t kTwModelCleared = 64;
inline constexpr uint16_t kTwModelRebuilt = 128;

class TwBrowserModelListener {
  public:
    // Rows are counted wide: a model holds as many as its source.
    virtual void OnModelChanged(size_t row, size_t count, uint16_t kind) = 0;

  protected:
    ~TwBrowserModelListener() = default;
};

class TwBrowserModel;

// The model's source: the query's objects, and its notifications turned into model changes.
class TwAccessModeRowAdapter final : public TwLiveQueryListener {
  public:
    // Becomes the query's listener; `query` must outlive the adapter.
    explicit TwAccessModeRowAdapter(TwLiveQuery& query);
    ~TwAccessModeRowAdapter();
    TwAccessModeRowAdapter(const TwAccessModeRowAdapter&) = delete;
    TwAccessModeRowAdapter& operator=(const TwAccessModeRowAdapter&) = delete;

    void SetModel(TwBrowserModel* model) { model_ = model; }
    // The objects the user may see, in the query's order.
    void GetObjects(std::vector<TwObject*>& out) const;
    // Whether the user may see the object at all.
    static bool Visible(const TwObject& object);

    void Notify(TwLiveQuery* source, TwObject* object, uint16_t flag) override;

  private:
    TwLiveQuery& query_;
    TwBrowserModel* model_ = nullptr;
};

class TwBrowserModel {
  public:
    struct Row {
        TwObject* object;  // a group row shows its first object
        uint16_t depth;
    };

    // `recordClass` is the class of the source's objects.
    TwBrowserModel(TwAccessModeRowAdapter& source, const TwObjectClass& recordClass);
    TwBrowserModel(const TwBrowserModel&) = delete;
    TwBrowserModel& operator=(const TwBrowserModel&) = delete;

    void SetOpenAll(bool open) { openAll_ = open; }
    // TwSortInfo lists; keys whose field the record class lacks are dropped.
    void SetSorting(const TwSequence& keys);
    void SetGrouping(const TwSequence& keys);
    // Rows made again from the source; tells kTwModelRebuilt.
    void Rebuild();
    // The source's answer is on its way: its objects are sorted once it is complete, not one
    // by one.
    void ExpectAnswer() { complete_ = false; }

    size_t GetRowCount() const { return rows_.size(); }
    const Row& GetRow(size_t index) const { return rows_[index]; }
    // The row of an object (not of its group rows); -1 when none.
    int32_t FindRow(const TwObject* object) const;
    // The keys: the grouping keys, then the sorting keys.
    size_t GetKeyCount() const { return keys_.size(); }
    const ZepString& GetKeyField(size_t key) const { return keys_[key].field; }
    TwAny GetKeyValue(size_t row, size_t key) const;

    void AddListener(TwBrowserModelListener* listener);
    void RemoveListener(TwBrowserModelListener* listener);

    // From the adapter.
    void SourceChanged(TwObject* object, uint16_t flag);

  private:
    struct Key {
        ZepString field;
        int32_t index;
        bool ascending;
    };
    void SetKeys(std::vector<Key>& keys, const TwSequence& infos);
    void Build(const TwObject* leaving = nullptr);
    // Puts the row of an object that came last in the source's order where Build would;
    // -1 when it gets none.
    int32_t Place(TwObject* object);
    struct KeyTable;
    bool Before(const TwObject* a, const TwObject* b) const;
    // The same order over the objects a and b of a build's key table.
    bool Before(const KeyTable& table, size_t a, size_t b) const;
    void Tell(size_t row, size_t count, uint16_t kind);

    TwAccessModeRowAdapter& source_;
    const TwObjectClass& class_;
    bool openAll_ = true;
    bool complete_ = false;     // the source's first answer is in
    bool rowsCurrent_ = false;  // rows_ are what Build makes with the present keys
    std::vector<Key> grouping_;
    std::vector<Key> sorting_;
    std::vector<Key> keys_;
    std::vector<Row> rows_;
    std::vector<TwBrowserModelListener*> listeners_;
};
