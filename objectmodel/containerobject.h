// TwContainerObject: the base record of everything kept in a data-store container: its key
// `Uid` and the time of its last change `LastModified`. The record number and the locked and
// removed marks belong to the data store: they are copied with the object but never streamed,
// compared or reported as values.
#pragma once

#include <cstdint>

#include "objectmodel/datetypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twrecordclass.h"

class TwContainerObject : public TwObject {
    TW_RECORD_CLASS(TwContainerObject)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Uid;
    DateTime LastModified = ClockDefault();

    int32_t RecordNumber = -1;  // the object's stream in its container storage; -1 never stored
    bool Locked = false;
    bool Removed = false;
};
