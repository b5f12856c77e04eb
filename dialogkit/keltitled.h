// KelTitled: the face of a root control that carries its dialog's title (the top window of a
// modal dialog). The dialog host gives its window this text.
#pragma once

#include "platform/obj/zepstring.h"

class KelTitled {
  public:
    virtual ~KelTitled() = default;
    virtual ZepString GetTitle() const = 0;
};
