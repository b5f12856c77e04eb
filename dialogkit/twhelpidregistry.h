// TwHelpIdRegistry: the process-wide map from help keys ("TaskDialog/Details/KelEditControl(
// Subject)") to 16-bit help ids that controls put on their windows. Unknown keys answer 0.
// The files it is loaded from and the generation run are added by the help-id registry proper;
// here is the lookup every control window uses.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/obj/zepstring.h"

class TwHelpIdRegistry {
  public:
    static TwHelpIdRegistry& Instance();

    uint16_t Lookup(const ZepString& key) const;
    void Insert(const ZepString& key, uint16_t id) { ids_[key] = id; }
    void Clear() { ids_.clear(); }

  private:
    TwHelpIdRegistry() = default;
    std::unordered_map<ZepString, uint16_t> ids_;
};
