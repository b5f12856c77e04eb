// Server-side queries. A query reads one container layer (rightscontainer.h), keeps the Uids it
// has reported and, once a data view attaches an XQueryListener, tells it about every object
// that enters, leaves or changes in its result, as TwPropertySetUpdate entries: 2 insert,
// 1 remove, 3 modify, 4 end of the first answer, 5 clear.
//
// TwServerQueryBase is what the data view holds of every kind of query (plain, time-range,
// busy days, reminders). TwServerQuery is the query of the "Rights" chain; with
// `followsTimeZone` it is the "Client.Rights" variant, whose values depend on the viewer's
// zone, so a new zone clears the listener's copy and sends the whole answer again.
//
//   TwServerQuery query(*layer, plan.query, plan.names, /*followsTimeZone=*/false);
//   query.SetListener(listener);
//   TwSequence scratch(TwPropertySetUpdate::StaticClass());
//   query.RunQuery(scratch);       // inserts, then one end entry, sent to the listener
#pragma once

#include <cstdint>
#include <vector>

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twcontainer.h"
#include "platform/obj/zepobject.h"
#include "remote/interfaces.h"

class TwTimeZone;

class TwServerQueryBase {
  public:
    TwServerQueryBase() = default;
    TwServerQueryBase(const TwServerQueryBase&) = delete;
    TwServerQueryBase& operator=(const TwServerQueryBase&) = delete;
    virtual ~TwServerQueryBase() = default;

    // Appends the full answer to `updates` (entries of TwPropertySetUpdate); with a listener
    // attached, closes it with an end entry and sends it. An answer longer than a sequence
    // holds goes to the listener in several batches, the end entry closing the last (which is
    // what `updates` then holds).
    virtual void RunQuery(TwSequence& updates) = 0;
    virtual void SetTimeZone(const TwTimeZone* zone) { (void)zone; }

    void SetListener(ZepRef<XQueryListener> listener) { listener_ = std::move(listener); }
    bool HasListener() const { return listener_.Get() != nullptr; }
    // Whether an answer run without a listener lost updates because `updates` was full: such
    // an answer cannot be given whole in one sequence.
    bool AnswerCut() const { return answerCut_; }

  protected:
    // Sends `updates` when a listener is attached.
    void Send(const TwSequence& updates);
    // Appends the end entry and sends, when a listener is attached.
    void EndAnswer(TwSequence& updates);
    // Before an update is appended: a full batch (room left for an end entry) goes to the
    // attached listener and `updates` starts again empty. Without a listener nothing changes,
    // but a full `updates` marks the answer cut.
    void MakeRoom(TwSequence& updates) const;

  private:
    ZepRef<XQueryListener> listener_;
    // Set by MakeRoom, which the const paths that append updates call too.
    mutable bool answerCut_ = false;
};

// Appends an update {uid, kind, values}; `values` may be null.
void TwAppendUpdate(TwSequence& updates, const ZepString& uid, uint16_t kind,
                    const TwSequence* values = nullptr);
// The same with `values` moving into the update (left empty) rather than being copied.
void TwAppendUpdateTaking(TwSequence& updates, const ZepString& uid, uint16_t kind,
                          TwSequence& values);

// Whether an object's values (TwPropertyValue) satisfy the conditions (TwPropertyQuery) under
// the query mode `type`: a condition is tested against each value with its cached index. An
// object with the removed mark matches only with kTwQueryIncludeRemoved. In all-mode the first
// failing test decides (true without tests); otherwise the first holding one (false without).
bool TwMatchQuery(const TwObject* object, const TwSequence& values, const TwSequence& conditions,
                  uint16_t type);
// The same for an object whose removed mark the caller has read already (`removed`).
bool TwMatchValues(bool removed, const TwSequence& values, const TwSequence& conditions,
                   uint16_t type);

// Whether one of `values` has the cached index of one of `names` (TwPropertyName entries).
bool TwTouchesProperties(const TwSequence& values, const TwSequence& names);

class TwServerQuery final : public TwServerQueryBase, private TwLayerListener {
  public:
    // Registers with `inner`, which must outlive the query. The conditions and names must be
    // prepared for `inner`; an empty `names` reports every property.
    TwServerQuery(TwContainer& inner, const TwPropertySetQuery& query, const TwSequence& names,
                  bool followsTimeZone);
    ~TwServerQuery() override;

    void RunQuery(TwSequence& updates) override;
    // The client variant forgets its result, sends a clear and the whole answer again.
    void SetTimeZone(const TwTimeZone* zone) override;

    const std::vector<ZepString>& GetMembers() const { return members_; }

  private:
    void Changed(TwObject* object, const TwSequence& oldValues,
                 const TwSequence& changedValues) override;
    void Inserted(TwObject* object) override;
    void Removed(TwObject* object) override;

    TwSequence ConditionValues(const TwObject* object);
    bool Matches(const TwObject* object);
    void InsertUpdate(TwObject* object, TwSequence& updates);
    bool IsMember(const ZepString& uid, size_t* at = nullptr) const;

    TwContainer& inner_;
    TwPropertySetQuery query_;
    TwSequence conditionProperties_{TwPropertyName::StaticClass()};
    TwSequence requested_{TwPropertyName::StaticClass()};
    std::vector<ZepString> members_;
    bool followsTimeZone_;
};
