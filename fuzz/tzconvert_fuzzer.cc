// Feeds arbitrary bytes to the time-zone database converter and reads what it writes back as
// time zones: every block it writes must be closed and name the TimeZones container.
#include <cstddef>
#include <cstdint>
#include <span>

#include "exchange/textobject/textobjects.h"
#include "exchange/tzconvert/timezoneconverter.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "platform/base/memorystream.h"

namespace {

class CheckingView : public TwTextObjectDataView {
  public:
    void updateContainer(const ZepString& container, const ZepString&, const TwSequence&) override {
        if (container != ZepString(u"Client.Rights.TimeZones"))
            __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        return true;
    }();
    (void)registered;
    MemoryStream input(std::span<const uint8_t>(data, size));
    MemoryStream output;
    TwConvertTimeZoneDatabase(input, output);
    output.Seek(0);
    CheckingView view;
    TwImportTextObjects(output, view);
    return 0;
}
