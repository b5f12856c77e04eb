// TwItemRules: the consistency rules of a calendar's events and tasks, in the layer right
// above the stored container. A change of an item of the calendar raises its OwnerVersion,
// every category used on an item joins the calendar owner's category list, and three
// calendar-relative properties are computed on request (never stored):
//   Participating (400)  the item's owner is among its participants
//   IsOwner (401)        the item belongs to this calendar
//   IsResponsible (402)  the owner's participant entry has Role 1
// TwTaskRules adds, for tasks, that a task with a CompletionDate reads as 100 % and completed.
//
//   TwRulesLayer items(stored, std::make_unique<TwItemRules>(resources, calendarUid));
#pragma once

#include <cstdint>

#include "datastore/ruleslayer.h"
#include "platform/obj/zepstring.h"

class TwPropertyValue;
class TwStorageContainer;

class TwItemRules : public TwLayerRules {
  public:
    // `resources` must outlive the rules.
    TwItemRules(TwStorageContainer& resources, ZepString calendarUid);

    void BeforeChange(TwObject* object, TwSequence& values) override;
    void BeforeGetValues(const TwObject* object, TwSequence& names) override;
    bool KeepsNames(const TwObject* object, const TwSequence& names) override;
    // Names of no computed property.
    bool KeepsShown(const TwObject* object, const TwSequence& names) override;
    void AfterGetValues(const TwObject* object, TwSequence& values,
                        const TwSequence* names) override;
    // What changed decides which computed properties are told.
    void AfterChanged(const TwObject* object, TwSequence& changed) override;
    void PrepareNames(TwSequence& names) override;

  private:
    void MergeCategories(const ZepString& text);
    void AppendComputed(const TwObject* object, TwSequence& values);

    TwStorageContainer& resources_;
    ZepString calendarUid_;
    bool participatingAsked_ = false;
    bool isOwnerAsked_ = false;
    bool isResponsibleAsked_ = false;
};

class TwTaskRules final : public TwItemRules {
  public:
    using TwItemRules::TwItemRules;

    void AfterGetValues(const TwObject* object, TwSequence& values,
                        const TwSequence* names) override;
    void AfterChanged(const TwObject* object, TwSequence& changed) override;
    // Names of neither computed task value either.
    bool KeepsShown(const TwObject* object, const TwSequence& names) override;

    // Sets `entry`'s value, or appends an entry of that property when `entry` is null.
    static void SetCompletionPercentage(uint16_t value, TwPropertyValue* entry, TwSequence& values);
    static void SetTaskState(uint16_t value, TwPropertyValue* entry, TwSequence& values);

  private:
    void Complete(const TwObject* object, TwSequence& values, bool percentageAsked,
                  bool stateAsked);
};
