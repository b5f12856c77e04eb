// Throughput of the vObject reader and writer on a generated calendar of 10,000 events, side
// by side with libical's parser and serialiser on the same text, and the heap a parse of
// 100,000 events takes per byte of input. Run from the release preset:
//   build/release/bench/vobject_benchmark
// The last lines give our rate over libical's for parsing and for writing.
#include <benchmark/benchmark.h>
#include <libical/ical.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exchange/vobject/vobject_mime.h"

namespace {

// Events differ only in values worked out from their index, so each run gets the same text. The
// day stays in 1..28 and the hour in 8..17: event 30 falls on day 3 at 08:00, ends at 08:30 and
// has its alarm at 07:45. SUMMARY is folded once, and DESCRIPTION runs over three lines through
// quoted-printable soft breaks.
std::string MakeCalendar(int events) {
    std::string text = "BEGIN:VCALENDAR\r\nPRODID:-//Tidewell//Bench//EN\r\nVERSION:1.0\r\n";
    // snprintf cuts a longer event without any sign here, so the filled-in template must stay
    // under 512 bytes, its closing NUL included.
    char line[512];
    for (int i = 0; i < events; ++i) {
        int day = 1 + i % 28;
        int hour = 8 + i % 10;
        std::snprintf(line, sizeof line,
                      "BEGIN:VEVENT\r\n"
                      "UID:bench-%d@tidewell.example\r\n"
                      "DTSTART:199904%02dT%02d0000Z\r\n"
                      "DTEND:199904%02dT%02d3000Z\r\n"
                      "SUMMARY:Meeting number %d about the quarterly planning of the\r\n"
                      "  department\r\n"
                      "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Agenda:=0D=0A=\r\n"
                      "1. Budget=0D=0A=\r\n"
                      "2. Rooms for item %d\r\n"
                      "LOCATION:Room %d\r\n"
                      "CATEGORIES:MEETING;BUSINESS\r\n"
                      "CLASS:PUBLIC\r\n"
                      "ATTENDEE;ROLE=ATTENDEE;STATUS=CONFIRMED:person%d@example.org\r\n"
                      "DALARM:199904%02dT%02d4500Z;;;Soon\r\n"
                      "END:VEVENT\r\n",
                      i, day, hour, day, hour, i, i, i % 40, i % 97, day, hour - 1);
        text += line;
    }
    text += "END:VCALENDAR\r\n";
    return text;
}

// Built on the first call and shared by four of the benchmarks. Each of them calls it ahead of its
// timing loop, so generating the text is not measured.
const std::string& Calendar() {
    static const std::string text = MakeCalendar(10000);
    return text;
}

// The 10000 has to match the event count in Calendar(). The item rate set here is the value
// RatioReporter later picks up; `bytes` is the amount for one iteration, input for the parsers and
// output for the writers.
void Report(benchmark::State& state, size_t bytes) {
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_ParseVObject(benchmark::State& state) {
    const std::string& text = Calendar();
    for (auto _ : state) {
        VObject* list = Parse_MIME(text.data(), text.size());
        // The 10,000 events plus PRODID and VERSION make 10002, so a parse that loses an event
        // ends as an error and not as a fast result.
        if (list == nullptr || getPropCount(list) != 10002)
            state.SkipWithError("parse failed");
        // Releasing the tree is inside the timed loop, as it is for libical, so both rates cover
        // building and freeing.
        cleanVObjects(list);
    }
    Report(state, text.size());
}
BENCHMARK(BM_ParseVObject)->Unit(benchmark::kMillisecond);

void BM_ParseLibical(benchmark::State& state) {
    const std::string& text = Calendar();
    for (auto _ : state) {
        icalcomponent* cal = icalcomponent_new_from_string(text.c_str());
        // Only child components of the event kind are counted here, so PRODID and VERSION add
        // nothing and the figure is 10000 flat.
        if (cal == nullptr || icalcomponent_count_components(cal, ICAL_VEVENT_COMPONENT) != 10000) {
            state.SkipWithError("libical parse failed");
        }
        if (cal)
            icalcomponent_free(cal);
    }
    Report(state, text.size());
}
BENCHMARK(BM_ParseLibical)->Unit(benchmark::kMillisecond);

void BM_WriteVObject(benchmark::State& state) {
    const std::string& text = Calendar();
    // Parsed once before the loop: the timing covers only the writing, and each iteration writes
    // the same tree.
    VObject* list = Parse_MIME(text.data(), text.size());
    size_t written = 0;
    for (auto _ : state) {
        unsigned long len = 0;
        char* out = writeMemVObjects(nullptr, &len, list);
        if (out == nullptr)
            state.SkipWithError("write failed");
        written = len;
        // The writer hands over a heap buffer; freeing it in each iteration keeps memory level and
        // puts the allocation cost in the measurement.
        std::free(out);
    }
    cleanVObjects(list);
    Report(state, written);
}
BENCHMARK(BM_WriteVObject)->Unit(benchmark::kMillisecond);

void BM_WriteLibical(benchmark::State& state) {
    const std::string& text = Calendar();
    icalcomponent* cal = icalcomponent_new_from_string(text.c_str());
    size_t written = 0;
    for (auto _ : state) {
        // The _r variant returns a string the caller owns, which is why it is freed below, just as
        // the vObject output is.
        char* out = icalcomponent_as_ical_string_r(cal);
        if (out == nullptr)
            state.SkipWithError("libical write failed");
        written = out ? std::strlen(out) : 0;
        std::free(out);
    }
    icalcomponent_free(cal);
    Report(state, written);
}
BENCHMARK(BM_WriteLibical)->Unit(benchmark::kMillisecond);

// Heap held by the tree of a 100,000-event calendar, per byte of its text.
void BM_Parse100kHeap(benchmark::State& state) {
    const std::string text = MakeCalendar(100000);
    double perByte = 0;
    for (auto _ : state) {
        // The text is already allocated at this point, so the growth up to the second reading is
        // what the parse left on the heap. Growth of 80 MB for 40 MB of text would give 2.0.
        size_t before = mallinfo2().uordblks;
        VObject* list = Parse_MIME(text.data(), text.size());
        size_t after = mallinfo2().uordblks;
        if (list == nullptr || getPropCount(list) != 100002)
            state.SkipWithError("parse failed");
        perByte = static_cast<double>(after - before) / static_cast<double>(text.size());
        cleanVObjects(list);
    }
    // A plain counter is printed as it stands, neither divided by time nor by iterations; it holds
    // the value of the last iteration.
    state.counters["heap_per_input_byte"] = perByte;
    state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetItemsProcessed(state.iterations() * 100000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse100kHeap)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints our rate over libical's once both of a pair have run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Notes the item rate under the bare function name before the normal output. When repetitions
    // are asked for, their mean comes after the single runs and replaces them; median and
    // deviation are passed over.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean")
                continue;
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates_[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Runs after the last benchmark, when the rates of both partners are known.
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("parse", "BM_ParseVObject", "BM_ParseLibical");
        Ratio("write", "BM_WriteVObject", "BM_WriteLibical");
    }

  private:
    void Ratio(const char* what, const std::string& ours, const std::string& theirs) {
        // The counts are tested before operator[] is used, so a run filtered down to one partner
        // prints no ratio and adds no empty entry. Rates of 50000 and 20000 print 2.50.
        if (rates_.count(ours) && rates_.count(theirs) && rates_[theirs] > 0) {
            std::printf("%s: vObject / libical = %.2f\n", what, rates_[ours] / rates_[theirs]);
        }
    }
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the benchmark library's own flags out of argv, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
