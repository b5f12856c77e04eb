// KelStringListResource: a list of texts read from a record of default class 500: a flags
// word and, when bit 0 is set, a 16-bit count and that many strings. For outside users of the
// resource module.
//
//   KelStringListResource names(ResourceId(510, 500, tw.get()));
//   names.Count();   // 3
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/resourceid.h"
#include "platform/obj/zepstring.h"

inline constexpr uint16_t kKelStringListClass = 500;

class KelStringListResource {
  public:
    // Throws ResourceError when the record is missing or damaged.
    explicit KelStringListResource(ResourceId id);

    size_t Count() const { return strings_.size(); }
    const ZepString& At(size_t index) const { return strings_[index]; }
    const std::vector<ZepString>& Strings() const { return strings_; }

  private:
    std::vector<ZepString> strings_;
};
