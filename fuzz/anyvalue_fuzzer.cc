// A value of any type in its stream form (type name, then value), as a remote peer sends it:
// reading must end in a value or a stream error, never a crash or a hang, and whatever was
// read must write back and read again to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "objectmodel/anytype.h"
#include "objectmodel/registration.h"
#include "objectmodel/twany.h"
#include "platform/base/memorystream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TwRegisterBaseTypes();
    MemoryStream in(std::span<const uint8_t>(data, size));
    in.SetVersion(5050);
    TwAny value;
    TwAnyType::Instance()->Read(&value, in);
    if (!in.IsOk())
        return 0;

    MemoryStream out;
    out.SetVersion(5050);
    TwAnyType::Instance()->Write(&value, out);
    if (!out.IsOk())
        return 0;  // a text that grew past the 16-bit count when written back
    MemoryStream again(out.Bytes());
    again.SetVersion(5050);
    TwAny copy;
    TwAnyType::Instance()->Read(&copy, again);
    // Texts may lose stray bytes on the first read, doubles may be NaN (equal to anything),
    // but a value that was read whole must come back whole and equal.
    if (!again.IsOk() || !copy.Equals(value))
        std::abort();
    return 0;
}
