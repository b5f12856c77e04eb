// KelActionHandler: the owner every control of a dialog tree is given. Push buttons pass it
// their name ("!Ok", "!Cancel", "!Help" ...) when pressed.
#pragma once

#include "platform/obj/zepstring.h"

class KelActionHandler {
  public:
    virtual ~KelActionHandler() = default;
    virtual void HandleAction(const ZepString& name) = 0;
};
