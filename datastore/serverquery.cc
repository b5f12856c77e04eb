/*
 * Keeps the result of a query over a container layer up to date and reports it as update entries.
 * A full run walks the layer's cursor, tests each object against the conditions, records its Uid
 * in the member list and appends an insert. Later layer callbacks compare that list with the
 * object's new state to choose insert, modify, remove or silence. The list is maintained with or
 * without a listener; the sending helpers do nothing when none is attached. The layer must be
 * registered with for the query's whole life, from constructor to destructor.
 */
#include "datastore/serverquery.h"

#include "objectmodel/containerobject.h"

namespace {

// Returns a reference into the object, so it is valid only as long as the object is. Null or an
// object of another class yields the shared empty Uid.
const ZepString& UidOf(const TwObject* object) {
    static const ZepString none;
    const auto* stored = dynamic_cast<const TwContainerObject*>(object);
    return stored ? stored->Uid : none;
}

bool IsRemoved(const TwObject* object) {
    const auto* stored = dynamic_cast<const TwContainerObject*>(object);
    return stored && stored->Removed;
}

bool HasIndex(const TwSequence& names, int16_t index) {
    for (size_t i = names.GetLength(); i-- > 0;) {
        if (names.At<TwPropertyName>(i).PropertyIndex == index)
            return true;
    }
    return false;
}

// Inlined into both callers: a call more costs the plain queries' match of every object.
[[gnu::always_inline]] inline bool MatchValues(bool removed, const TwSequence& values,
                                               const TwSequence& conditions, uint16_t type) {
    if (removed && !(type & kTwQueryIncludeRemoved))
        return false;
    const bool all = (type & kTwQueryAllConditions) != 0;
    // A condition whose property has no entry in the values is skipped, not failed. With
    // conditions on properties 4 and 7 and a value for 4 alone, all-mode answers true as soon as 4
    // holds. Changed relies on this when it passes only the changed values.
    for (size_t c = conditions.GetLength(); c-- > 0;) {
        const auto& condition = conditions.At<TwPropertyQuery>(c);
        for (size_t v = values.GetLength(); v-- > 0;) {
            const auto& value = values.At<TwPropertyValue>(v);
            if (value.PropertyIndex != condition.PropertyIndex)
                continue;
            const bool holds = value.Value.GetType()->Match(value.Value.GetValue(),
                                                            condition.Operator, condition.Value);
            // In all-mode a false test settles the answer as false; otherwise a true test settles
            // it as true. Any other outcome leaves the loop running.
            if (holds != all)
                return holds;
        }
    }
    return all;
}

}  // namespace

void TwServerQueryBase::Send(const TwSequence& updates) {
    if (listener_)
        listener_->updateQuery(updates);
}

void TwServerQueryBase::EndAnswer(TwSequence& updates) {
    // Without a listener no end entry is added, so a one-shot answer holds nothing but its
    // inserts.
    if (!listener_)
        return;
    TwAppendUpdate(updates, ZepString(), kTwUpdateEndOfAnswer);
    listener_->updateQuery(updates);
}

void TwServerQueryBase::MakeRoom(TwSequence& updates) const {
    if (!listener_) {
        if (updates.GetLength() >= TwSequence::kMaxLength)
            answerCut_ = true;
        return;
    }
    // Keeps one slot free after the coming append. If the limit were 100, a batch of 98 would take
    // one more and still fit the end entry, while a batch of 99 is sent first.
    if (updates.GetLength() + 1 < TwSequence::kMaxLength)
        return;
    listener_->updateQuery(updates);
    updates.Clear();
}

void TwAppendUpdate(TwSequence& updates, const ZepString& uid, uint16_t kind,
                    const TwSequence* values) {
    auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(updates.GetLength()));
    // No new entry means the update is dropped silently; callers that can fill a sequence call
    // MakeRoom first.
    if (!update)
        return;
    update->Uid = uid;
    update->Type = kind;
    if (values)
        update->Values.Assign(*values);
}

void TwAppendUpdateTaking(TwSequence& updates, const ZepString& uid, uint16_t kind,
                          TwSequence& values) {
    auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(updates.GetLength()));
    if (!update)
        return;
    update->Uid = uid;
    update->Type = kind;
    update->Values.Take(values);
}

bool TwMatchQuery(const TwObject* object, const TwSequence& values, const TwSequence& conditions,
                  uint16_t type) {
    return MatchValues(IsRemoved(object), values, conditions, type);
}

bool TwMatchValues(bool removed, const TwSequence& values, const TwSequence& conditions,
                   uint16_t type) {
    return MatchValues(removed, values, conditions, type);
}

bool TwTouchesProperties(const TwSequence& values, const TwSequence& names) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        if (HasIndex(names, values.At<TwPropertyValue>(i).PropertyIndex))
            return true;
    }
    return false;
}

TwServerQuery::TwServerQuery(TwContainer& inner, const TwPropertySetQuery& query,
                             const TwSequence& names, bool followsTimeZone)
    : inner_(inner), query_(query), followsTimeZone_(followsTimeZone) {
    requested_.Assign(names);
    for (size_t i = query_.Query.GetLength(); i-- > 0;) {
        const auto& condition = query_.Query.At<TwPropertyQuery>(i);
        // Several conditions on one property, such as a lower and an upper bound, need its value
        // fetched only once.
        if (HasIndex(conditionProperties_, condition.PropertyIndex))
            continue;
        auto* name = static_cast<TwPropertyName*>(
            conditionProperties_.InsertNew(conditionProperties_.GetLength()));
        if (!name)
            break;
        name->PropertyName = condition.PropertyName;
        name->PropertyIndex = condition.PropertyIndex;
    }
    // Registration comes last, so a callback finds the condition and requested names already
    // filled in.
    inner_.AddListener(this);
}

TwServerQuery::~TwServerQuery() {
    inner_.RemoveListener(this);
}

TwSequence TwServerQuery::ConditionValues(const TwObject* object) {
    TwSequence values(TwPropertyValue::StaticClass());
    // Without conditions nothing is read, and matching an empty list accepts every object not
    // barred by its removed mark in all-mode, and none otherwise.
    if (!conditionProperties_.IsEmpty())
        inner_.GetValues(object, &conditionProperties_, values);
    return values;
}

bool TwServerQuery::Matches(const TwObject* object) {
    return TwMatchQuery(object, ConditionValues(object), query_.Query, query_.Type);
}

void TwServerQuery::InsertUpdate(TwObject* object, TwSequence& updates) {
    const ZepString& uid = UidOf(object);
    members_.push_back(uid);
    TwSequence values(TwPropertyValue::StaticClass());
    // The values are read before MakeRoom, because that call may hand a full batch to the listener
    // and run outside code while the object is in use.
    inner_.GetValues(object, requested_.IsEmpty() ? nullptr : &requested_, values);
    MakeRoom(updates);
    TwAppendUpdateTaking(updates, uid, kTwUpdateInsert, values);
}

bool TwServerQuery::IsMember(const ZepString& uid, size_t* at) const {
    for (size_t i = members_.size(); i-- > 0;) {
        if (members_[i] == uid) {
            if (at)
                *at = i;
            return true;
        }
    }
    return false;
}

void TwServerQuery::RunQuery(TwSequence& updates) {
    {
        // The layers read the answer as one run; a batch sent meanwhile lets outside code run,
        // after which the run starts again.
        TwReadRun reads(inner_);
        for (auto cursor = inner_.OpenCursor(&query_); cursor->HasMore();) {
            TwObject* object = cursor->Next();
            if (!object || !Matches(object))
                continue;
            // An append normally raises the length by one. After a batch went out the length falls
            // back to 1, for example from 99, which shows that outside code ran.
            const size_t before = updates.GetLength();
            InsertUpdate(object, updates);
            if (updates.GetLength() <= before)
                reads.Restart();
        }
    }
    // The read run has ended with the block above, so the listener is called outside it.
    EndAnswer(updates);
}

void TwServerQuery::SetTimeZone(const TwTimeZone*) {
    if (!followsTimeZone_)
        return;
    // RunQuery only adds to the member list, so it is emptied first. The layer must already use
    // the new zone, since the values are read again from it here.
    members_.clear();
    if (HasListener()) {
        TwSequence clear(TwPropertySetUpdate::StaticClass());
        TwAppendUpdate(clear, ZepString(), kTwUpdateClear);
        Send(clear);
    }
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    RunQuery(updates);
}

void TwServerQuery::Inserted(TwObject* object) {
    if (!Matches(object))
        return;
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    InsertUpdate(object, updates);
    Send(updates);
}

void TwServerQuery::Removed(TwObject* object) {
    size_t at = 0;
    if (!IsMember(UidOf(object), &at))
        return;
    // The member is erased before sending, so the list is already correct when the listener runs.
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(at));
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    TwAppendUpdate(updates, UidOf(object), kTwUpdateRemove);
    Send(updates);
}

void TwServerQuery::Changed(TwObject* object, const TwSequence&, const TwSequence& changed) {
    const ZepString uid = UidOf(object);
    size_t at = 0;
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    if (!IsMember(uid, &at)) {
        // The index check is cheap and spares most reads. The full match must follow, because the
        // changed values cannot show whether the conditions on other properties hold.
        if (TwTouchesProperties(changed, conditionProperties_) && Matches(object)) {
            InsertUpdate(object, updates);
            Send(updates);
        }
        return;
    }
    bool still;
    if (query_.Type & kTwQueryAllConditions) {
        // Conditions on properties that did not change held before and still hold.
        still = TwMatchQuery(object, changed, query_.Query, query_.Type);
    } else {
        // One holding condition is enough, so the changed values alone cannot tell that none
        // holds any more: a change of no condition keeps the member, any other is tested whole.
        still = !TwTouchesProperties(changed, conditionProperties_) || Matches(object);
        // When no condition was touched, Matches was not called, so the removed mark has not been
        // looked at yet.
        if (IsRemoved(object) && !(query_.Type & kTwQueryIncludeRemoved))
            still = false;
    }
    if (!still) {
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(at));
        TwAppendUpdate(updates, uid, kTwUpdateRemove);
        Send(updates);
        return;
    }
    TwSequence values(TwPropertyValue::StaticClass());
    for (size_t i = 0; i < changed.GetLength(); ++i) {
        const auto& entry = changed.At<TwPropertyValue>(i);
        if (requested_.IsEmpty() || HasIndex(requested_, entry.PropertyIndex))
            values.InsertCopy(values.GetLength(), &entry);
    }
    // A change confined to properties the client did not request sends nothing.
    if (values.IsEmpty())
        return;
    TwAppendUpdate(updates, uid, kTwUpdateModify, &values);
    Send(updates);
}
