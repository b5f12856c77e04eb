// TwUpdateTaker: a data view of this process that takes over the values of updates its caller
// drops afterwards, instead of copying them (the remote cursors' rows, an import's rows).
#pragma once

#include "objectmodel/twsequence.h"
#include "platform/obj/zepstring.h"

class TwUpdateTaker {
  public:
    // As updateContainer; each update's Values is left empty.
    virtual void UpdateContainerTaking(const ZepString& containerPath, const ZepString& calendarUid,
                                       TwSequence& updates) = 0;

  protected:
    ~TwUpdateTaker() = default;
};
