// TwPropertySetList: exposes a sequence of record objects through the object runtime's
// indexed-list face, each element as its own TwPropertySet. One adapter per sequence, found
// through the sequence's adapter link; a destroyed sequence leaves the adapter answering as
// for an empty list, a destroyed adapter clears the sequence's link.
//
//   ZepRef<TwPropertySetList> list = TwPropertySetList::GetAdapter(&item.Participants);
//   list->GetCount();                                   // the sequence's length
//   ZepRef<ZepPropertySetFace> added = list->InsertElement(list->GetCount());
#pragma once

#include <cstdint>

#include "objectmodel/twsequence.h"
#include "platform/obj/zepobject.h"
#include "platform/obj/zeppropertyset.h"

class TwObjectClass;

class TwPropertySetList : public ZepObject, public ZepIndexedListFace, private TwSequenceAdapter {
  public:
    ZEP_OBJECT_FACES

    // The sequence's adapter, made on first use; null for a sequence whose elements are not
    // records.
    static ZepRef<TwPropertySetList> GetAdapter(TwSequence* sequence);

    ~TwPropertySetList() override;

    // Faces kZepIdIndexedList and kZepIdPropertySetList.
    ZepInterface* QueryInterface(uint32_t id) override;

    int32_t GetCount() override;
    ZepRef<ZepInterface> GetElement(int32_t index) override;
    ZepRef<ZepPropertySetFace> GetPropertySet(int32_t index) override;
    ZepRef<ZepPropertySetFace> InsertElement(int32_t index) override;
    void RemoveElement(int32_t index) override;
    void RemoveAll() override;

  private:
    friend class ZepRef<TwPropertySetList>;
    TwPropertySetList(TwSequence* sequence, const TwObjectClass* elementClass);
    void SequenceDestroyed() override { sequence_ = nullptr; }

    TwSequence* sequence_;
    const TwObjectClass* elementClass_;
};
