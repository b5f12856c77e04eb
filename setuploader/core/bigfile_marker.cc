// The marker lives alone in this file and is only ever read through a volatile access, so the
// compiler neither folds the unpatched value nor copies the text elsewhere: the first "BIGFILE:"
// in the loader file is this one.
#include "setuploader/core/bigfile_reader.h"

namespace kickoff {

__attribute__((used)) const char kBigFileMarker[] = "BIGFILE:patchpatchpatch";

int32_t OwnContainerOffset() {
    char field[kBigFileFieldLength];
    const volatile char* marker = kBigFileMarker;
    for (size_t i = 0; i < kBigFileFieldLength; ++i)
        field[i] = marker[kBigFileTagLength + i];
    return ParseContainerOffset(std::string_view(field, sizeof field));
}

}  // namespace kickoff
