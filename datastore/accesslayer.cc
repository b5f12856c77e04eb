#include "datastore/accesslayer.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <optional>
#include <string_view>

#include "datastore/ruleslayer.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/storagecontainer.h"

namespace {

// The Uid an insert of `values` gives its object: the first entry of the key property (index
// 0) wins, as values are applied from the last to the first.
const ZepString* UidOfInsert(const TwSequence& values) {
    for (size_t i = 0; i < values.GetLength(); ++i) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyIndex == 0) {
            if (const auto* uid = entry.Value.As<ZepString>(TwUStringType::Instance()))
                return uid;
        }
    }
    return nullptr;
}

// The same names with the same indexes, in the same order; `sameTexts` tells whether each
// pair of names is one text (compared without reading its units).
bool SameNames(const TwSequence& a, const TwSequence& b, bool& sameTexts) {
    sameTexts = true;
    if (a.GetLength() != b.GetLength())
        return false;
    for (size_t i = 0; i < a.GetLength(); ++i) {
        const auto& x = a.At<TwPropertyName>(i);
        const auto& y = b.At<TwPropertyName>(i);
        if (x.PropertyIndex != y.PropertyIndex)
            return false;
        const std::u16string_view xs = x.PropertyName.View();
        const std::u16string_view ys = y.PropertyName.View();
        if (xs.data() == ys.data() && xs.size() == ys.size())
            continue;
        sameTexts = false;
        if (x.PropertyName != y.PropertyName)
            return false;
    }
    return true;
}

bool HasIndex(const TwSequence& values, int32_t index) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        if (static_cast<const TwPropertyName*>(values.Get(i))->PropertyIndex == index)
            return true;
    }
    return false;
}

const TwPropertyValue* FindIndex(const TwSequence& values, int16_t index) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyIndex == index)
            return &entry;
    }
    return nullptr;
}

}  // namespace

const ZepString* TwFindTextValue(const TwSequence& values, const char16_t* name) {
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == name)
            return entry.Value.As<ZepString>(TwUStringType::Instance());
    }
    return nullptr;
}

void TwAppendIndexedValue(TwSequence& values, const char16_t* name, int16_t index,
                          const TwAny& value) {
    TwAppendIndexedValue(values, ZepString(name), index, value);
}

void TwAppendIndexedValue(TwSequence& values, const ZepString& name, int16_t index,
                          const TwAny& value) {
    TwAddPropertyValue(values, name, value);
    values.At<TwPropertyValue>(values.GetLength() - 1).PropertyIndex = index;
}

// --- TwCommonAccessRules ---

TwCommonAccessRules::TwCommonAccessRules(ZepString userUid, TwStorageContainer& resources)
    : resources_(resources), userUid_(std::move(userUid)) {
    resources_.AddListener(this);
    ReadAdministrator();
}

TwCommonAccessRules::~TwCommonAccessRules() {
    resources_.RemoveListener(this);
}

void TwCommonAccessRules::ReadAdministrator() {
    const auto* user = dynamic_cast<const TwResource*>(resources_.FindByUid(userUid_));
    administrator_ =
        user && !user->Removed && (user->IsAdministrator || user->IsSuperAdministrator);
}

void TwCommonAccessRules::Changed(TwObject* object, const TwSequence&, const TwSequence&) {
    Inserted(object);
}

void TwCommonAccessRules::Inserted(TwObject* object) {
    const auto* resource = dynamic_cast<const TwResource*>(object);
    if (resource && resource->Uid == userUid_)
        ReadAdministrator();
}

void TwCommonAccessRules::Removed(TwObject* object) {
    // A removed user keeps no administrator rights in the sessions that are still open.
    const auto* resource = dynamic_cast<const TwResource*>(object);
    if (resource && resource->Uid == userUid_)
        administrator_ = false;
}

// --- TwAccessLayer ---

TwAccessLayer::TwAccessLayer(TwContainer& inner, TwStorageContainer* stored,
                             std::unique_ptr<TwAccessRules> rules)
    : inner_(inner),
      stored_(stored),
      rules_(std::move(rules)),
      valueClass_(TwPropertyValue::StaticClass()),
      modeType_(TwUInt16Type::Instance()),
      askedWith_(TwPropertyName::StaticClass()),
      withoutAccessMode_(TwPropertyName::StaticClass()) {
    inner_.AddListener(this);
}

TwAccessLayer::~TwAccessLayer() {
    inner_.RemoveListener(this);
}

void TwAccessLayer::PrepareValues(TwSequence& values) {
    inner_.PrepareValues(values);
}

void TwAccessLayer::Prepare(TwSequence& names) {
    for (size_t i = names.GetLength(); i-- > 0;) {
        auto* name = static_cast<TwPropertyName*>(names.Get(i));
        if (name->PropertyName == u"AccessMode")
            name->PropertyIndex = kTwAccessModeIndex;
    }
    inner_.Prepare(names);
}

bool TwAccessLayer::Update(const ZepString& id, TwObject* object, TwSequence& values) {
    rules_->CheckChange(object, values);
    inner_.PrepareValues(values);  // entries the rules made
    return inner_.Update(id, object, values);
}

TwObject* TwAccessLayer::Insert(TwSequence& values) {
    if (!rules_->MayInsert())
        return nullptr;
    if (stored_) {
        if (const ZepString* uid = UidOfInsert(values)) {
            TwContainerObject* existing = stored_->FindByUid(*uid);
            if (existing && !existing->Removed) {
                // The rights of a change apply to it, not those of an insert.
                const ZepString id = *uid;
                return Update(id, existing, values) ? existing : nullptr;
            }
        }
    }
    rules_->CheckChange(nullptr, values);
    inner_.PrepareValues(values);
    return inner_.Insert(values);
}

bool TwAccessLayer::Remove(const ZepString& id, TwObject* object) {
    return rules_->MayRemove(object) && inner_.Remove(id, object);
}

void TwAccessLayer::GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) {
    // The computed name taken out may leave none to read below; null reads every property.
    // Without it the names go down as they stand. The names without it are kept for the next
    // read, which usually asks the same (a query reads every object with one list), unless a
    // read below comes back here meanwhile.
    const bool accessModeAsked = names && HasIndex(*names, kTwAccessModeIndex);
    // A list of its own only for a read that comes back here.
    std::optional<TwSequence> local;
    const TwSequence* below = names;
    if (accessModeAsked) {
        TwSequence& asked =
            readingBelow_ ? local.emplace(TwPropertyName::StaticClass()) : withoutAccessMode_;
        bool sameTexts = false;
        if (readingBelow_ || !SameNames(*names, askedWith_, sameTexts)) {
            asked.Clear();
            asked.Reserve(names->GetLength() - 1);
            for (size_t i = 0; i < names->GetLength(); ++i) {
                if (static_cast<const TwPropertyName*>(names->Get(i))->PropertyIndex !=
                    kTwAccessModeIndex)
                    asked.InsertCopy(asked.GetLength(), names->Get(i));
            }
            if (!readingBelow_)
                askedWith_.Assign(*names);
        } else if (!sameTexts) {
            // The same names in other texts (a new query's list): kept in these, so that the
            // next reads of the list compare them by address.
            askedWith_.Assign(*names);
        }
        below = &asked;
    }
    // Into `out` itself when it holds nothing yet: the rules then see only this call's entries.
    std::optional<TwSequence> own;
    TwSequence& values =
        out.IsEmpty() && out.GetElementType() == valueClass_ ? out : own.emplace(valueClass_);
    // Mostly a value for each name (the rules below add again those they take out, and a
    // computed one may bring another): sized once, not grown block by block as values come in.
    // Never for more than the class has (and AccessMode): a caller's list may name a property
    // many times or ask for names no class has, which must not cost room per object.
    if (names) {
        size_t expected = names->GetLength();
        if (object)
            expected = std::min(expected, object->GetClass()->GetPropertyCount() + 1);
        values.Reserve(values.GetLength() + expected);
    }
    {
        const bool outer = !readingBelow_;
        readingBelow_ = true;
        struct Done {
            bool& flag;
            bool outer;
            ~Done() {
                if (outer)
                    flag = false;
            }
        } done{readingBelow_, outer};
        inner_.GetValues(object, below, values);
    }
    rules_->FilterValues(object, values);
    if (accessModeAsked) {
        const uint16_t mode = rules_->AccessMode(object);
        assert(values.GetElementType() == valueClass_);
        if (TwPropertyValue* entry =
                TwAppendNamedEntry(values, accessModeName_, kTwAccessModeIndex, true))
            entry->Value.SetValue(&mode, modeType_);
    }
    if (&values != &out)
        out.AppendTaking(values);
}

uint64_t TwAccessLayer::GetShown(const TwObject* object, const TwSequence& names) {
    // AccessMode is made by the read here; what the rules blank they tell by the names.
    uint64_t shown = ~uint64_t{0};
    if (HasIndex(names, kTwAccessModeIndex) || !rules_->FilterShown(object, names, shown))
        return TwContainer::GetShown(object, names);
    return shown == 0 ? 0 : shown & inner_.GetShown(object, names);
}

std::unique_ptr<TwContainerCursor> TwAccessLayer::OpenCursor(const TwPropertySetQuery* query) {
    return inner_.OpenCursor(query);
}

std::unique_ptr<TwContainerCursor> TwAccessLayer::OpenPeriodCursor(const DateTime& from,
                                                                   const DateTime& to) {
    return inner_.OpenPeriodCursor(from, to);
}

void TwAccessLayer::Changed(TwObject* object, const TwSequence& oldValues,
                            const TwSequence& changedValues) {
    rules_->Changed(object, oldValues, changedValues);
    if (listeners_.GetCount() == 0)
        return;
    TwSequence old = oldValues;
    TwSequence changed = changedValues;
    const auto* cls = object->GetClass();
    const int32_t levelIndex = cls->FindProperty(u"AccessLevel");
    const bool levelChanged = levelIndex >= 0 && HasIndex(changedValues, levelIndex);
    if (levelChanged) {
        // What the user may see changed with the level: every value is told again, and the
        // old side pairs up with it, holding the current value of what did not change.
        changed.Clear();
        inner_.GetValues(object, nullptr, changed);
        old.Clear();
        for (size_t i = 0; i < changed.GetLength(); ++i) {
            const auto& now = changed.At<TwPropertyValue>(i);
            const TwPropertyValue* before = FindIndex(oldValues, now.PropertyIndex);
            old.InsertCopy(old.GetLength(), before ? before : &now);
        }
    }
    // Both sides show what the user may see now.
    rules_->FilterValues(object, old);
    rules_->FilterValues(object, changed);
    if (levelChanged) {
        const uint16_t mode = rules_->AccessMode(object);
        TwAppendIndexedValue(changed, u"AccessMode", kTwAccessModeIndex,
                             TwAny(&mode, TwUInt16Type::Instance()));
        const uint16_t modeBefore = rules_->AccessMode(TwCopyAsBefore(*object, oldValues).get());
        TwAppendIndexedValue(old, u"AccessMode", kTwAccessModeIndex,
                             TwAny(&modeBefore, TwUInt16Type::Instance()));
    }
    listeners_.ForEach([&](TwLayerListener* l) { l->Changed(object, old, changed); });
}

void TwAccessLayer::Inserted(TwObject* object) {
    rules_->Inserted(object);
    listeners_.ForEach([&](TwLayerListener* l) { l->Inserted(object); });
}

void TwAccessLayer::Removed(TwObject* object) {
    rules_->Removed(object);
    listeners_.ForEach([&](TwLayerListener* l) { l->Removed(object); });
}
