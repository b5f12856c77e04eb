#include "datastore/ruleslayer.h"

#include <optional>

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twobjectclass.h"

TwObjectCopy TwCopyAsBefore(const TwObject& object, const TwSequence& oldValues) {
    TwObjectCopy before(object.Clone());
    before->ApplyValues(oldValues);
    return before;
}

TwRulesLayer::TwRulesLayer(TwContainer& inner, std::unique_ptr<TwLayerRules> rules)
    : inner_(inner), rules_(std::move(rules)), valueClass_(TwPropertyValue::StaticClass()) {
    inner_.AddListener(this);
}

TwRulesLayer::~TwRulesLayer() {
    inner_.RemoveListener(this);
}

void TwRulesLayer::PrepareValues(TwSequence& values) {
    rules_->PrepareNames(values);
    inner_.PrepareValues(values);
}

void TwRulesLayer::Prepare(TwSequence& names) {
    rules_->PrepareNames(names);
    inner_.Prepare(names);
}

bool TwRulesLayer::Update(const ZepString& id, TwObject* object, TwSequence& values) {
    rules_->BeforeChange(object, values);
    inner_.PrepareValues(values);  // entries the rules added
    return inner_.Update(id, object, values);
}

TwObject* TwRulesLayer::Insert(TwSequence& values) {
    rules_->BeforeChange(nullptr, values);
    inner_.PrepareValues(values);
    return inner_.Insert(values);
}

bool TwRulesLayer::Remove(const ZepString& id, TwObject* object) {
    return inner_.Remove(id, object);
}

void TwRulesLayer::GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) {
    // Only the entries of this call pass through the rules: read into `out` itself when it
    // holds nothing yet.
    std::optional<TwSequence> own;
    TwSequence& values =
        out.IsEmpty() && out.GetElementType() == valueClass_ ? out : own.emplace(valueClass_);
    if (names && rules_->KeepsNames(object, *names)) {
        inner_.GetValues(object, names, values);
    } else if (names) {
        // What the rules take out leaves the names asked of the inner container, perhaps none.
        TwSequence asked = *names;
        rules_->BeforeGetValues(object, asked);
        inner_.GetValues(object, &asked, values);
    } else {
        inner_.GetValues(object, nullptr, values);
    }
    rules_->AfterGetValues(object, values, names);
    if (&values != &out)
        out.AppendTaking(values);
}

uint64_t TwRulesLayer::GetShown(const TwObject* object, const TwSequence& names) {
    if (rules_->KeepsShown(object, names))
        return inner_.GetShown(object, names);
    return TwContainer::GetShown(object, names);
}

std::unique_ptr<TwContainerCursor> TwRulesLayer::OpenCursor(const TwPropertySetQuery* query) {
    return inner_.OpenCursor(query);
}

std::unique_ptr<TwContainerCursor> TwRulesLayer::OpenPeriodCursor(const DateTime& from,
                                                                  const DateTime& to) {
    return inner_.OpenPeriodCursor(from, to);
}

void TwRulesLayer::BeginReads() {
    rules_->BeginReads();
    inner_.BeginReads();
}

void TwRulesLayer::EndReads() {
    rules_->EndReads();
    inner_.EndReads();
}

void TwRulesLayer::Changed(TwObject* object, const TwSequence& oldValues,
                           const TwSequence& changedValues) {
    if (listeners_.GetCount() == 0)
        return;
    TwSequence changed = changedValues;
    rules_->AfterChanged(object, changed);
    // The old side passes the rules as the object was, so the two lists still pair up (a
    // computed value on both sides, a converted date from the zone it was in).
    TwSequence old = oldValues;
    rules_->AfterChanged(TwCopyAsBefore(*object, oldValues).get(), old);
    listeners_.ForEach([&](TwLayerListener* l) { l->Changed(object, old, changed); });
}

void TwRulesLayer::Inserted(TwObject* object) {
    listeners_.ForEach([&](TwLayerListener* l) { l->Inserted(object); });
}

void TwRulesLayer::Removed(TwObject* object) {
    listeners_.ForEach([&](TwLayerListener* l) { l->Removed(object); });
}
