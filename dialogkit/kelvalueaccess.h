// KelValueAccess: how a dialog's control list reaches the values it exchanges, by property
// name. The base does nothing in both directions; the hosts read and write their data object.
//
//   class Access : public KelValueAccess {
//       void GetValue(const ZepString& name, TwAny& value) override { record.GetProperty(name,
//       value); }
//   };
#pragma once

#include "platform/obj/zepstring.h"

class TwAny;

class KelValueAccess {
  public:
    virtual ~KelValueAccess() = default;
    // Leaves `value` as it is when there is nothing under `name`.
    virtual void GetValue(const ZepString& name, TwAny& value);
    virtual void SetValue(const ZepString& name, const TwAny& value);
};
