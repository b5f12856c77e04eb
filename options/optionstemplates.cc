/*
 * Walks two template lists as one sequence, keeping only a list pointer, an index into it and a
 * flag for which list is current. First resets all three, Next advances the index and switches
 * lists once, and the two searches run on that same state, so a search moves a walk already under
 * way on the object. Entries are looked up again from list and index on each access, so no entry
 * pointer is kept between calls.
 */
#include "options/optionstemplates.h"

#include "options/options.h"
#include "options/viewoptionsets.h"

namespace {

// The list of that name among the four template lists; null for any other name.
TwSequence* ListOf(TwTemplates* templates, const ZepString& listName) {
    if (!templates)
        return nullptr;
    const TwObjectClass* c = templates->GetClass();
    const int32_t index = c->FindProperty(listName);
    // Checking the type here is what permits the cast below: a property of that name that is no
    // sequence counts as not found.
    if (index < 0 || !dynamic_cast<const TwSequenceType*>(c->GetPropertyAt(index).type))
        return nullptr;
    return static_cast<TwSequence*>(templates->GetPropertyAddressAt(index));
}

// The list's element type must be an object class, because the cast below does not check it.
TwNamedOptions* EntryAt(TwSequence* list, size_t index) {
    if (!list || index >= list->GetLength())
        return nullptr;
    const auto* element = static_cast<const TwObjectClass*>(list->GetElementType());
    return static_cast<TwNamedOptions*>(element->ToObject(list->Get(index)));
}

}  // namespace

TwOptionsTemplates::TwOptionsTemplates(const TwViewOptionSets& sets, const ZepString& kind)
    : TwOptionsTemplates(sets.GetEnvironment(), sets.GetOptions(), kind) {}

TwOptionsTemplates::TwOptionsTemplates(TwEnvironmentOptions* environment, TwOptions* options,
                                       const ZepString& kind)
    : listName_(kind + ZepString(u"OptionsTemplates")),
      environment_(environment),
      options_(options) {
    // Set in the body because list_ is declared before listName_: an initializer for it would run
    // before the name is built.
    list_ = ListOf(environment_ ? &environment_->Templates : nullptr, listName_);
}

TwNamedOptions* TwOptionsTemplates::First() {
    inEnvironment_ = true;
    position_ = 0;
    list_ = ListOf(environment_ ? &environment_->Templates : nullptr, listName_);
    if (TwNamedOptions* entry = Current())
        return entry;
    return Next();
}

TwNamedOptions* TwOptionsTemplates::Next() {
    // The index stops at the length, so further calls at the end stay null. With two environment
    // entries and one root entry it runs 0, 1, then 2 finds nothing and the walk goes on at 0 in
    // the root's list.
    if (list_ && position_ < list_->GetLength())
        ++position_;
    if (TwNamedOptions* entry = Current())
        return entry;
    if (!inEnvironment_)
        return nullptr;
    inEnvironment_ = false;
    position_ = 0;
    list_ = ListOf(options_ ? &options_->Templates : nullptr, listName_);
    return Current();
}

TwNamedOptions* TwOptionsTemplates::Current() const {
    return EntryAt(list_, position_);
}

void TwOptionsTemplates::RemoveCurrent() {
    // position_ stays, so the entry that followed becomes current. Continue with Current after a
    // removal, since Next would pass over that entry.
    if (Current())
        list_->Remove(position_);
}

TwNamedOptions* TwOptionsTemplates::AppendNew(bool toEnvironment) {
    TwSequence* list = toEnvironment
                           ? ListOf(environment_ ? &environment_->Templates : nullptr, listName_)
                           : ListOf(options_ ? &options_->Templates : nullptr, listName_);
    if (!list || !list->InsertNew(list->GetLength()))
        return nullptr;
    return EntryAt(list, list->GetLength() - 1);
}

// Leaves the walk on the match, so RemoveCurrent can follow directly. An environment entry hides a
// root entry of the same name.
TwNamedOptions* TwOptionsTemplates::FindByName(const ZepString& name) {
    for (TwNamedOptions* t = First(); t; t = Next()) {
        if (t->Name == name)
            return t;
    }
    return nullptr;
}

TwNamedOptions* TwOptionsTemplates::FindByUid(const ZepString& uid) {
    for (TwNamedOptions* t = First(); t; t = Next()) {
        if (t->Uid == uid)
            return t;
    }
    return nullptr;
}
