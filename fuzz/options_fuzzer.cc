// The options file's stream "config" as it comes from schedule.cfg: a TwOptions record with
// everything it holds. Reading must end in options or a reported failure, never a crash or a
// hang; options read whole must write back and read again to equal options. Whatever was
// read is then used as the component would: every filter builds its query, and the template
// walks and lookups run over every environment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "objectmodel/classstamp.h"
#include "options/options.h"
#include "options/optionstemplates.h"
#include "options/tests/optionstestsetup.h"
#include "platform/base/memorystream.h"

namespace {

void BuildQueries(const TwSequence& filters) {
    for (size_t i = 0; i < filters.GetLength(); ++i) {
        const auto* element = static_cast<const TwObjectClass*>(filters.GetElementType());
        const auto* filter = static_cast<const TwFilterOptions*>(element->ToObject(filters.Get(i)));
        TwSequence conditions(TwPropertyQuery::StaticClass());
        filter->MakeQuery(conditions, static_cast<int>(i % 7));
    }
}

void UseEnvironment(TwEnvironmentOptions& environment, TwOptions& options) {
    BuildQueries(environment.Templates.TaskFilterOptionsTemplates);
    BuildQueries(environment.Templates.EventFilterOptionsTemplates);
    TwSequence conditions(TwPropertyQuery::StaticClass());
    environment.RunningOptions.TaskFilterOptions.MakeQuery(conditions, 0);
    environment.RunningOptions.EventFilterOptions.MakeQuery(conditions, 6);
    for (const char16_t* kind : {u"TaskFilter", u"EventFilter", u"TaskStyle", u"EventStyle"}) {
        // A lookup restarts its walk, so it gets one of its own.
        TwOptionsTemplates walk(&environment, &options, kind);
        TwOptionsTemplates lookup(&environment, &options, kind);
        for (TwNamedOptions* t = walk.First(); t; t = walk.Next())
            lookup.FindByUid(t->Uid);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (optionstests::RegisterAll(), true);
    (void)registered;

    TwOptions options;
    MemoryStream in(std::span<const uint8_t>(data, size));
    in.SetVersion(kTwStreamVersion);
    const bool whole = options.ReadFrom(in);

    BuildQueries(options.Templates.TaskFilterOptionsTemplates);
    BuildQueries(options.Templates.EventFilterOptionsTemplates);
    for (size_t i = 0; i < options.Environments.GetLength(); ++i)
        UseEnvironment(options.Environments.At<TwEnvironmentOptions>(i), options);
    UseEnvironment(options.DefaultEnvironment, options);
    options.FindEnvironment(u"events");
    options.FindCalendarServer(u"");

    if (!whole)
        return 0;
    MemoryStream out;
    out.SetVersion(kTwStreamVersion);
    if (!options.WriteTo(out))
        return 0;  // a value that does not fit its form is refused, never half written
    TwOptions again;
    MemoryStream back(out.Bytes());
    back.SetVersion(kTwStreamVersion);
    if (!again.ReadFrom(back) || !again.Equals(options))
        std::abort();
    return 0;
}
