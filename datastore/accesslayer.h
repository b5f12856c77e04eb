// TwAccessLayer: the layer ("Rights") where a data view's user meets a calendar. An
// access-rules object (TwAccessRules) decides what the user may see and change: values the
// user must not see are blanked on their way up (change notifications included), the computed
// property AccessMode (index 403) tells the user's rights on each object, and changes coming
// down may be edited or emptied, inserts and removals refused. Refusals are silent.
//
// TwCommonAccessRules is the part shared by the rules of users and time zones: the user and
// whether the user is an administrator, kept current through a registration on Resources.
//
//   TwAccessLayer rights(itemRulesLayer, &stored, std::make_unique<TwItemPropertyHook>(...));
//   rights.Insert(values);      // null unless the user may insert into this calendar
#pragma once

#include <cstdint>
#include <memory>

#include "objectmodel/twcontainer.h"
#include "objectmodel/twsequence.h"
#include "platform/obj/zepstring.h"

class TwAny;
class TwStorageContainer;

// AccessMode bits.
inline constexpr uint16_t kTwAccessSeesTimes = 0x0010;
inline constexpr uint16_t kTwAccessSeesAll = 0x0020;
inline constexpr uint16_t kTwAccessMayChange = 0x0100;
inline constexpr uint16_t kTwAccessResponsible = 0x0002;
inline constexpr uint16_t kTwAccessParticipant = 0x0001;
inline constexpr uint16_t kTwAccessFull = 0x0103;

// Fixed indexes of the computed item properties in the layers.
inline constexpr int16_t kTwParticipatingIndex = 400;
inline constexpr int16_t kTwIsOwnerIndex = 401;
inline constexpr int16_t kTwIsResponsibleIndex = 402;
inline constexpr int16_t kTwAccessModeIndex = 403;

// The rules receive the notifications of the layer's inner container (before the layer's
// listeners) through their TwLayerListener face.
class TwAccessRules : public TwLayerListener {
  public:
    virtual ~TwAccessRules() = default;

    virtual uint16_t AccessMode(const TwObject* object) = 0;
    // May edit or empty the values of an update (`object` given) or of an insert (null).
    virtual void CheckChange(TwObject* object, TwSequence& values) = 0;
    // May blank values (the entries stay, their values become empty).
    virtual void FilterValues(const TwObject* object, TwSequence& values) = 0;
    // Rules that decide FilterValues by each entry's index alone may answer here without the
    // values: they clear in `shown` (bit i for names[i]) the names whose values they would
    // blank on `object`, and return true. By default false: the values are read and filtered.
    virtual bool FilterShown(const TwObject* object, const TwSequence& names, uint64_t& shown) {
        (void)object;
        (void)names;
        (void)shown;
        return false;
    }
    virtual bool MayInsert() = 0;
    virtual bool MayRemove(const TwObject* object) = 0;
};

class TwCommonAccessRules : public TwAccessRules {
  public:
    // Registers with `resources`, which must outlive the rules.
    TwCommonAccessRules(ZepString userUid, TwStorageContainer& resources);
    ~TwCommonAccessRules() override;

    bool IsAdministrator() const { return administrator_; }
    const ZepString& GetUserUid() const { return userUid_; }

    void Changed(TwObject* object, const TwSequence& oldValues,
                 const TwSequence& changedValues) override;
    void Inserted(TwObject* object) override;
    void Removed(TwObject* object) override;

  protected:
    TwStorageContainer& resources_;

  private:
    void ReadAdministrator();

    ZepString userUid_;
    bool administrator_ = false;
};

class TwAccessLayer final : public TwContainer, private TwLayerListener {
  public:
    // Registers with `inner`, which must outlive the layer. `stored` is the stored container
    // at the bottom of the chain, where an insert looks for an object its Uid already names.
    TwAccessLayer(TwContainer& inner, TwStorageContainer* stored,
                  std::unique_ptr<TwAccessRules> rules);
    ~TwAccessLayer() override;
    TwAccessLayer(const TwAccessLayer&) = delete;
    TwAccessLayer& operator=(const TwAccessLayer&) = delete;

    TwAccessRules& GetRules() { return *rules_; }

    void PrepareValues(TwSequence& values) override;
    void Prepare(TwSequence& names) override;
    void AddListener(TwLayerListener* listener) override { listeners_.Add(listener); }
    void RemoveListener(TwLayerListener* listener) override { listeners_.Remove(listener); }
    bool Update(const ZepString& id, TwObject* object, TwSequence& values) override;
    // An insert whose Uid names an object that is there (not removed) changes that object and
    // is checked as the change of it.
    TwObject* Insert(TwSequence& values) override;
    bool Remove(const ZepString& id, TwObject* object) override;
    void GetValues(const TwObject* object, const TwSequence* names, TwSequence& out) override;
    uint64_t GetShown(const TwObject* object, const TwSequence& names) override;
    std::unique_ptr<TwContainerCursor> OpenCursor(const TwPropertySetQuery* query) override;
    std::unique_ptr<TwContainerCursor> OpenPeriodCursor(const DateTime& from,
                                                        const DateTime& to) override;
    void BeginReads() override { inner_.BeginReads(); }
    void EndReads() override { inner_.EndReads(); }

  private:
    void Changed(TwObject* object, const TwSequence& oldValues,
                 const TwSequence& changedValues) override;
    void Inserted(TwObject* object) override;
    void Removed(TwObject* object) override;

    TwContainer& inner_;
    TwStorageContainer* stored_;
    std::unique_ptr<TwAccessRules> rules_;
    TwListenerList listeners_;
    // Permanent, as the stored classes' names are: it is copied into every value it names.
    const ZepString accessModeName_ = ZepString::Permanent(u"AccessMode");
    // The descriptors every read asks for, found once.
    const TwType* const valueClass_;
    const TwType* const modeType_;
    // The names last asked with AccessMode among them, and without it (GetValues).
    TwSequence askedWith_;
    TwSequence withoutAccessMode_;
    bool readingBelow_ = false;
};

// Helpers of the rules: entries of a value list by cached index or name, searched from the
// last, and an appended entry with its index set.
const ZepString* TwFindTextValue(const TwSequence& values, const char16_t* name);
void TwAppendIndexedValue(TwSequence& values, const char16_t* name, int16_t index,
                          const TwAny& value);
void TwAppendIndexedValue(TwSequence& values, const ZepString& name, int16_t index,
                          const TwAny& value);
