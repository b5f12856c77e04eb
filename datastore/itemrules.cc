/*
 * Edits the lists of names and values that pass between a calendar's readers and writers and the
 * container below. A write gains a version, loses computed values and feeds its categories to the
 * calendar's resource. A read splits in two: the computed names are taken out and kept as three
 * flags, then the answers are appended to the values that came back. The flags are shared by reads
 * and change reports, so the two halves of one read must follow each other directly. PrepareNames
 * has to run first, because the later steps know computed names by index. The task rules let the
 * item rules finish, then override the completion values.
 */
#include "datastore/itemrules.h"

#include <string_view>

#include "datastore/accesslayer.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/items/task.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/storagecontainer.h"

namespace {

// The range runs up to the access mode index, so the access mode counts as computed here although
// AppendComputed does not produce it.
bool IsComputed(int32_t index) {
    return index >= kTwParticipatingIndex && index <= kTwAccessModeIndex;
}

TwAny Bool(bool value) {
    const TwBool b = value ? 1 : 0;
    return TwAny(&b, TwBoolType::Instance());
}

TwAny UInt16(uint16_t value) {
    return TwAny(&value, TwUInt16Type::Instance());
}

// Tries both text types and gives null for a value of another type or none, so callers must test
// the result. Do not use the pointer after `value` changes or goes.
const ZepString* TextOf(const TwAny& value) {
    if (const auto* text = value.As<ZepString>(TwSplitUStringType::Instance()))
        return text;
    return value.As<ZepString>(TwUStringType::Instance());
}

int16_t TaskIndex(const char16_t* name) {
    return static_cast<int16_t>(TwTask::StaticClass()->FindProperty(name));
}

// Replacing in place leaves the length of `values` alone, which lets Complete call this inside its
// loop; it appends only after the loop.
void SetOrAppend(const char16_t* name, uint16_t value, TwPropertyValue* entry, TwSequence& values) {
    if (entry)
        entry->Value = UInt16(value);
    else
        TwAppendIndexedValue(values, name, TaskIndex(name), UInt16(value));
}

// The computed task values a read of `names` (null: every property) asks for: those the read
// may set or add, so GetShown passes down only a list that asks for neither.
struct CompletionAsked {
    bool percentage;
    bool state;
    bool Any() const { return percentage || state; }
};
// A list naming just TaskState gives {false, true}. An empty list gives {false, false}, unlike a
// null one, which asks for both.
CompletionAsked CompletionAskedBy(const TwSequence* names) {
    // Made once: a text made for each look would be an allocation per read.
    static const ZepString kPercentage(u"CompletionPercentage");
    static const ZepString kState(u"TaskState");
    return {!names || TwPropertyName::ListContains(*names, kPercentage),
            !names || TwPropertyName::ListContains(*names, kState)};
}

}  // namespace

TwItemRules::TwItemRules(TwStorageContainer& resources, ZepString calendarUid)
    : resources_(resources), calendarUid_(std::move(calendarUid)) {}

// Runs before the values reach the object, so the item still holds its old version: 4 in the item
// puts 5 in the list, and both travel in the same change.
void TwItemRules::BeforeChange(TwObject* object, TwSequence& values) {
    static const ZepString kOwnerVersion(u"OwnerVersion");
    static const ZepString kCategories(u"Categories");
    // Copies of items owned by another calendar keep their version; so do objects that are no
    // schedule items.
    if (const auto* item = dynamic_cast<const TwScheduleItem*>(object);
        item && item->OwnerUid == calendarUid_) {
        const uint32_t version = item->OwnerVersion + 1;
        TwAddPropertyValue(values, kOwnerVersion, TwAny(&version, TwUInt32Type::Instance()));
    }
    // The search goes by name from the end and stops at the first hit, so the last Categories
    // entry counts. A value that is not text merges nothing.
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == kCategories) {
            if (const ZepString* text = TextOf(entry.Value))
                MergeCategories(*text);
            break;
        }
    }
    // Walking backwards keeps the positions still to visit valid after a Remove. The test is by
    // index, so the entries must have been given their indexes before.
    for (size_t i = values.GetLength(); i-- > 0;) {
        if (IsComputed(values.At<TwPropertyValue>(i).PropertyIndex))
            values.Remove(i);
    }
}

// Adds the names in a comma-separated text to the resource's list. With "Home" held, "Work, ,
// Home, Work" leaves "Home", "Work": the blank is skipped and the second "Work" meets the first,
// already added. If the calendar's Uid finds no TwResource, nothing happens.
void TwItemRules::MergeCategories(const ZepString& text) {
    static const ZepString kCategories(u"Categories");
    auto* resource = dynamic_cast<TwResource*>(resources_.FindByUid(calendarUid_));
    if (!resource)
        return;
    // The value must carry the declared type of the property. The cast to size_t relies on
    // TwResource having a Categories property, since a negative result is not caught.
    static const TwType* const type = [] {
        const TwObjectClass* cls = TwResource::StaticClass();
        return cls->GetPropertyAt(static_cast<size_t>(cls->FindProperty(kCategories))).type;
    }();
    // The list is copied once, into the value that carries it.
    TwAny value(&resource->Categories, type);
    // The additions go to the value's own list; the resource is changed through Update below, so
    // the container takes part in the change.
    auto& categories = *static_cast<TwSequence*>(value.MakeUnique());
    const size_t count = text.TokenCount(u',');
    for (size_t t = 0; t < count; ++t) {
        const ZepString name = text.Token(t, u',').Trimmed();
        if (name.IsEmpty())
            continue;  // ", ," names no category
        bool known = false;
        for (size_t i = 0; i < categories.GetLength() && !known; ++i)
            known = categories.At<ZepString>(i) == name;
        if (!known)
            categories.InsertCopy(categories.GetLength(), &name);
    }
    TwSequence update(TwPropertyValue::StaticClass());
    // `categories` refers into `value`, so the list has to be complete before the value goes into
    // the update.
    TwAddPropertyValue(update, kCategories, value);
    resources_.PrepareValues(update);
    resources_.Update(calendarUid_, resource, update);
}

void TwItemRules::BeforeGetValues(const TwObject*, TwSequence& names) {
    participatingAsked_ = isOwnerAsked_ = isResponsibleAsked_ = false;
    for (size_t i = names.GetLength(); i-- > 0;) {
        switch (static_cast<const TwPropertyName*>(names.Get(i))->PropertyIndex) {
            case kTwParticipatingIndex:
                participatingAsked_ = true;
                break;
            case kTwIsOwnerIndex:
                isOwnerAsked_ = true;
                break;
            case kTwIsResponsibleIndex:
                isResponsibleAsked_ = true;
                break;
            default:
                // This continues the for loop and skips the Remove below; the computed cases leave
                // the switch by break and reach it.
                continue;
        }
        names.Remove(i);
    }
}

// On true the list can go down unedited, and the flags are cleared here as BeforeGetValues would
// do, so nothing from an earlier read is appended. On false the flags are left alone and
// BeforeGetValues has to set them.
bool TwItemRules::KeepsNames(const TwObject*, const TwSequence& names) {
    for (size_t i = names.GetLength(); i-- > 0;) {
        switch (static_cast<const TwPropertyName*>(names.Get(i))->PropertyIndex) {
            case kTwParticipatingIndex:
            case kTwIsOwnerIndex:
            case kTwIsResponsibleIndex:
                return false;
            default:
                break;
        }
    }
    participatingAsked_ = isOwnerAsked_ = isResponsibleAsked_ = false;
    return true;
}

bool TwItemRules::KeepsShown(const TwObject*, const TwSequence& names) {
    // Read values pass as they are; only the computed ones are added.
    for (size_t i = names.GetLength(); i-- > 0;) {
        if (IsComputed(static_cast<const TwPropertyName*>(names.Get(i))->PropertyIndex))
            return false;
    }
    return true;
}

void TwItemRules::AfterGetValues(const TwObject* object, TwSequence& values,
                                 const TwSequence* names) {
    // Every property asked for names none of the computed ones.
    if (!names)
        participatingAsked_ = isOwnerAsked_ = isResponsibleAsked_ = false;
    AppendComputed(object, values);
}

// Here the flags stand for what follows from a change, not for what was asked: new Participants
// also bring Participating and IsResponsible, worked out afresh from the object.
void TwItemRules::AfterChanged(const TwObject* object, TwSequence& changed) {
    participatingAsked_ = isOwnerAsked_ = isResponsibleAsked_ = false;
    for (size_t i = changed.GetLength(); i-- > 0;) {
        const auto& entry = changed.At<TwPropertyValue>(i);
        if (entry.PropertyName == u"Participants") {
            participatingAsked_ = isResponsibleAsked_ = true;
            break;
        }
        if (entry.PropertyName == u"OwnerUid")
            isOwnerAsked_ = true;
    }
    AppendComputed(object, changed);
}

// Looks for the participant whose ResourceUid is the item's OwnerUid. Found with the owner role,
// both values are true; found with another role, Participating is true and IsResponsible false;
// not found, both are false.
void TwItemRules::AppendComputed(const TwObject* object, TwSequence& values) {
    const bool asked = participatingAsked_ || isResponsibleAsked_ || isOwnerAsked_;
    // With no flag set the cast is skipped, so ordinary reads cost next to nothing here.
    const auto* item = asked ? dynamic_cast<const TwScheduleItem*>(object) : nullptr;
    if (item && (participatingAsked_ || isResponsibleAsked_)) {
        const TwParticipant* found = nullptr;
        for (size_t i = item->Participants.GetLength(); i-- > 0 && !found;) {
            const auto& p = item->Participants.At<TwParticipant>(i);
            // A participant without a ResourceUid gives null and cannot match.
            const auto* uid = static_cast<const ZepString*>(p.ResourceUid.Get());
            if (uid && *uid == item->OwnerUid)
                found = &p;
        }
        // One search answers both, so both are appended even when just one was asked for.
        TwAppendIndexedValue(values, u"Participating", kTwParticipatingIndex, Bool(found));
        TwAppendIndexedValue(values, u"IsResponsible", kTwIsResponsibleIndex,
                             Bool(found && found->Role == kTwRoleOwner));
    }
    // This compares with the calendar the rules serve, while the search above compares with the
    // item's own owner.
    if (item && isOwnerAsked_)
        TwAppendIndexedValue(values, u"IsOwner", kTwIsOwnerIndex,
                             Bool(item->OwnerUid == calendarUid_));
    participatingAsked_ = isOwnerAsked_ = isResponsibleAsked_ = false;
}

// Other names keep the index they have; the computed ones are in no stored class and get their
// fixed indexes here.
void TwItemRules::PrepareNames(TwSequence& names) {
    // Views, so that most names are passed by their length alone.
    static constexpr std::u16string_view kParticipating = u"Participating";
    static constexpr std::u16string_view kIsResponsible = u"IsResponsible";
    static constexpr std::u16string_view kIsOwner = u"IsOwner";
    for (size_t i = names.GetLength(); i-- > 0;) {
        auto* name = static_cast<TwPropertyName*>(names.Get(i));
        const std::u16string_view text = name->PropertyName.View();
        if (text == kParticipating)
            name->PropertyIndex = kTwParticipatingIndex;
        else if (text == kIsResponsible)
            name->PropertyIndex = kTwIsResponsibleIndex;
        else if (text == kIsOwner)
            name->PropertyIndex = kTwIsOwnerIndex;
    }
}

void TwTaskRules::SetCompletionPercentage(uint16_t value, TwPropertyValue* entry,
                                          TwSequence& values) {
    SetOrAppend(u"CompletionPercentage", value, entry, values);
}

void TwTaskRules::SetTaskState(uint16_t value, TwPropertyValue* entry, TwSequence& values) {
    SetOrAppend(u"TaskState", value, entry, values);
}

void TwTaskRules::AfterGetValues(const TwObject* object, TwSequence& values,
                                 const TwSequence* names) {
    TwItemRules::AfterGetValues(object, values, names);
    const CompletionAsked asked = CompletionAskedBy(names);
    Complete(object, values, asked.percentage, asked.state);
}

// A change has no list of asked names, so both completion values count as asked.
void TwTaskRules::AfterChanged(const TwObject* object, TwSequence& changed) {
    TwItemRules::AfterChanged(object, changed);
    Complete(object, changed, true, true);
}

bool TwTaskRules::KeepsShown(const TwObject* object, const TwSequence& names) {
    // A completed task's percentage and state may be added.
    return !CompletionAskedBy(&names).Any() && TwItemRules::KeepsShown(object, names);
}

// Rewrites completion entries already in the list and may append absent ones. For a completed task
// with 40 stored, a 40 in the list becomes 100. Whether the task is completed is read from the
// object, so the list need not hold the date.
void TwTaskRules::Complete(const TwObject* object, TwSequence& values, bool percentageAsked,
                           bool stateAsked) {
    const auto* task = dynamic_cast<const TwTask*>(object);
    if (!task)
        return;
    const bool completed = task->CompletionDate.HasValue();
    bool percentageThere = false;
    bool stateThere = false;
    bool dateThere = false;
    for (size_t i = values.GetLength(); i-- > 0;) {
        auto& entry = values.At<TwPropertyValue>(i);
        if (entry.PropertyName == u"CompletionPercentage") {
            percentageThere = true;
            // An entry that came without a value stays empty, so no completion shows where none
            // was given.
            if (percentageAsked && completed && entry.Value.HasValue())
                SetCompletionPercentage(100, &entry, values);
        } else if (entry.PropertyName == u"TaskState") {
            stateThere = true;
            if (stateAsked && completed && entry.Value.HasValue())
                SetTaskState(kTwTaskCompleted, &entry, values);
        } else if (entry.PropertyName == u"CompletionDate") {
            dateThere = true;
        }
    }
    // Values are added only beside a CompletionDate entry. When the date has just been cleared,
    // this reports the stored percentage, say 40, in place of the 100 shown until then.
    if (!dateThere)
        return;
    if (percentageAsked && !percentageThere)
        SetCompletionPercentage(completed ? 100 : task->CompletionPercentage, nullptr, values);
    if (stateAsked && !stateThere)
        SetTaskState(completed ? kTwTaskCompleted : task->TaskState, nullptr, values);
}
