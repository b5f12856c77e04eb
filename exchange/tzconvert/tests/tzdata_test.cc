// The converter against the real tz database: the system's zic-form source (tzdata.zi) is
// converted and imported, and every zone's UtcToLocal is compared with the C library's
// reading of the same data compiled by zic, at every transition of the years the converted
// form covers (one hour and one second before, at, and one hour after) and once a month.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/textobject/textobjects.h"
#include "exchange/tzconvert/tests/zoneimport.h"
#include "exchange/tzconvert/timezoneconverter.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "platform/base/memorystream.h"

namespace {

constexpr const char* kZoneInfo = "/usr/share/zoneinfo";
// The last year compared, inclusive; the scan for transitions ends at 1 January of the next one.
constexpr int kLastYear = 2090;

// Splits at white space alone and knows neither quotes nor comments, unlike the converter's
// SplitLine.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The full name whose prefix the abbreviation is (case aside), cut to its first three letters.
std::string ExpandName(const std::string& word, const std::vector<std::string>& names) {
    // The first match in list order wins, so "Ma" would give Mar, never May; the source must
    // abbreviate unambiguously. The cut to three letters yields the form that the converter's name
    // parsers recognize. A word that matches nothing, such as a number, comes back unchanged.
    for (const std::string& name : names) {
        if (word.size() > name.size())
            continue;
        bool prefix = true;
        for (size_t i = 0; i < word.size(); ++i)
            prefix = prefix && std::tolower(static_cast<unsigned char>(word[i])) ==
                                   std::tolower(static_cast<unsigned char>(name[i]));
        if (prefix)
            return name.substr(0, 3);
    }
    return word;
}

std::string ExpandMonth(const std::string& w) {
    static const std::vector<std::string> kMonths = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    return ExpandName(w, kMonths);
}

std::string ExpandDay(const std::string& w) {
    static const std::vector<std::string> kDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};
    // Only the weekday inside the word is expanded: "lastSu" becomes "lastSun" and "Su>=8" becomes
    // "Sun>=8", while a plain day number passes through.
    if (w.starts_with("last"))
        return "last" + ExpandName(w.substr(4), kDays);
    for (const char* mark : {">=", "<="}) {
        const size_t at = w.find(mark);
        if (at != std::string::npos)
            return ExpandName(w.substr(0, at), kDays) + w.substr(at);
    }
    return w;
}

// tzdata.zi abbreviates keywords and names as zic allows; the converter reads the full forms.
std::string ExpandZi(const std::string& zi) {
    std::istringstream in(zi);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        // A continuation line has no keyword and starts with offset, rules and format, so its
        // UNTIL year is word 3. A Zone line has the keyword and the name in front, which makes it
        // word 5.
        size_t until = std::string::npos;  // index of a line's UNTIL year
        if (w[0] == "R" && w.size() == 10) {
            w[0] = "Rule";
            if (w[2] == "mi")
                w[2] = "min";
            if (w[3] == "ma")
                w[3] = "max";
            else if (w[3] == "o")
                w[3] = "only";
            w[5] = ExpandMonth(w[5]);
            w[6] = ExpandDay(w[6]);
        } else if (w[0] == "Z") {
            w[0] = "Zone";
            until = 5;
        } else if (w[0] == "L") {
            w[0] = "Link";
        } else {
            until = 3;
        }
        if (until != std::string::npos) {
            // UNTIL may stop after the year or the month, so each further word is tested for
            // before it is expanded.
            if (w.size() > until + 1)
                w[until + 1] = ExpandMonth(w[until + 1]);
            if (w.size() > until + 2)
                w[until + 2] = ExpandDay(w[until + 2]);
        }
        for (size_t i = 0; i < w.size(); ++i)
            out += (i ? "\t" : "") + w[i];
        out += "\n";
    }
    return out;
}

struct RuleYears {
    int from = 0;
    int to = 0;  // INT_MAX for max
};

// From when on the converted form describes a zone: after the year its last line began, and
// where only the rules to "max" are kept, once every rule that ends has ended and every rule to
// "max" has begun.
std::map<std::string, int> CoveredFrom(const std::string& source) {
    std::map<std::string, std::vector<RuleYears>> rules;
    struct Zone {
        std::string rules;
        int start = 0;
    };
    std::map<std::string, Zone> zones;
    int newestUntil = 0;
    std::string name;
    int previousUntil = 0;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        // Expects the output of ExpandZi: keywords in full and no blank lines, as the first word
        // is read unchecked.
        const std::vector<std::string> w = Words(line);
        if (w[0] == "Rule") {
            RuleYears r;
            r.from = std::atoi(w[2].c_str());
            r.to = w[3] == "max" ? INT_MAX : w[3] == "only" ? r.from : std::atoi(w[3].c_str());
            rules[w[1]].push_back(r);
            continue;
        }
        if (w[0] == "Link")
            continue;
        // Index of the line's offset word, past the keyword and name on a Zone line, so that both
        // kinds of line are read alike below.
        size_t at = 0;
        if (w[0] == "Zone") {
            name = w[1];
            previousUntil = 0;
            at = 2;
        }
        // Exactly three words mean no UNTIL: this is the zone's last line, and it began in the
        // year the line before it ended. A zone with a single line starts at 0.
        if (w.size() == at + 3) {
            zones[name] = {w[at + 1], previousUntil};
        } else if (w.size() > at + 3) {
            previousUntil = std::atoi(w[at + 3].c_str());
            // Taken over all zones, which is why coverage is worked out only after the whole
            // source has been read.
            newestUntil = std::max(newestUntil, previousUntil);
        }
    }
    std::map<std::string, int> covered;
    for (const auto& [zone, z] : zones) {
        // The starting year itself is left out, because the last line may have begun anywhere
        // within it.
        int from = z.start + 1;
        // A zone without a named rule set gets an empty one here, and its coverage stays at the
        // year after its start.
        const auto& set = rules[z.rules];
        int latestMaxFrom = 0;
        bool anyMax = false;
        for (const RuleYears& r : set)
            if (r.to == INT_MAX) {
                anyMax = true;
                latestMaxFrom = std::max(latestMaxFrom, r.from);
            }
        // True when a rule with an end reaches the newest start of a "max" rule or, in a set
        // without "max", goes beyond the newest UNTIL. Coverage then isn't pushed back by the
        // rules. Otherwise, with rules 1967 to 2006 and 2007 to max on a line begun in 1967, it
        // moves from 1968 to 2007.
        bool ahead = false;
        for (const RuleYears& r : set)
            ahead =
                ahead || (r.to != INT_MAX && (anyMax ? r.to >= latestMaxFrom : r.to > newestUntil));
        if (!ahead) {
            for (const RuleYears& r : set)
                from = std::max(from, r.to == INT_MAX ? r.from : r.to + 1);
        }
        covered[zone] = from;
    }
    return covered;
}

const DateTime kEpoch{CalDate(1970, 1, 1), ClockTime(0, 0)};

DateTime FromUnix(int64_t t) {
    return DateTime::FromTotalSeconds(kEpoch.TotalSeconds() + t);
}

int64_t UnixOf(const DateTime& d) {
    return d.TotalSeconds() - kEpoch.TotalSeconds();
}

// The C library's offset of the zone set in TZ.
int64_t ReferenceOffset(int64_t t) {
    // Answers for the zone last loaded by tzset, so TZ must be set and tzset called before this.
    // The result counts seconds east of UTC, the same sign as OurOffset.
    const time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    localtime_r(&tt, &tm);
    return tm.tm_gmtoff;
}

int64_t OurOffset(const TwTimeZone& zone, int64_t t) {
    // Converted in place; reading the local time as if it were UTC and subtracting the true
    // instant leaves the offset.
    DateTime local = FromUnix(t);
    zone.UtcToLocal(local);
    return UnixOf(local) - t;
}

std::string Instant(int64_t t) {
    const DateTime d = FromUnix(t);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", d.date.Year(),
                  d.date.Month(), d.date.Day(), d.time.Hours(), d.time.Minutes(), d.time.Seconds());
    return text;
}

class TzData : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // TZ belongs to the whole process. Unset and empty differ, the system's default zone
        // against UTC, so the flag is kept beside the text for TearDown, which also runs after a
        // failed ASSERT.
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(TzData, EveryZoneAgreesWithTheCompiledData) {
    std::ifstream file(std::string(kZoneInfo) + "/tzdata.zi");
    ASSERT_TRUE(file) << "tzdata.zi of the tzdata package is missing";
    const std::string source = ExpandZi(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));

    MemoryStream in(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
    MemoryStream out;
    TwConvertTimeZoneDatabase(in, out);
    const std::vector<TwTimeZone> zones =
        ImportZones(std::string(out.Bytes().begin(), out.Bytes().end()));
    const std::map<std::string, int> covered = CoveredFrom(source);
    // Link lines add no entry to the coverage, so this also checks that the converter writes no
    // zone for a link.
    ASSERT_EQ(zones.size(), covered.size());

    size_t instants = 0, compared = 0;
    for (const TwTimeZone& zone : zones) {
        const std::string description = zone.Description.ToUtf8();
        const std::string name = description.substr(0, description.find(" ("));
        const auto cover = covered.find(name);
        ASSERT_NE(cover, covered.end()) << name;
        struct stat st {};
        // The C library gives no error for an unknown TZ name and may fall back to UTC, so a
        // missing file must be caught before its offsets are used as the reference.
        ASSERT_EQ(stat((std::string(kZoneInfo) + "/" + name).c_str(), &st), 0)
            << "no compiled zone " << name;
        setenv("TZ", name.c_str(), 1);
        tzset();
        ++compared;

        // Coverage may start at year 1 for a zone with a single line; the comparison starts no
        // earlier than 1900.
        const int64_t begin = UnixOf({CalDate(std::max(cover->second, 1900), 1, 1), {}});
        const int64_t end = UnixOf({CalDate(kLastYear + 1, 1, 1), {}});
        std::vector<int64_t> checks;
        // Each transition of the compiled data, found in steps of two days and narrowed down.
        constexpr int64_t kStep = 2 * 86400;
        int64_t previous = ReferenceOffset(begin);
        // `previous` is the offset at t on each pass. Only the ends of a step are compared, so two
        // changes within two days that cancel out would go unseen.
        for (int64_t t = begin; t < end; t += kStep) {
            const int64_t next = ReferenceOffset(t + kStep);
            if (next != previous) {
                int64_t lo = t, hi = t + kStep;  // offset at lo is the old one, at hi the new
                // Halves the 172,800 seconds of a step down to one in at most 18 rounds; hi is
                // then the first second of the new offset.
                while (hi - lo > 1) {
                    const int64_t mid = lo + (hi - lo) / 2;
                    (ReferenceOffset(mid) == previous ? lo : hi) = mid;
                }
                for (int64_t d : {-3600, -1, 0, 3600})
                    checks.push_back(hi + d);
                previous = next;
            }
        }
        // Kept apart from the transitions, because the check of the way back from local time uses
        // these instants alone.
        std::vector<int64_t> monthly;
        for (int year = std::max(cover->second, 1900); year <= kLastYear; ++year)
            for (int month = 1; month <= 12; ++month)
                monthly.push_back(UnixOf({CalDate(year, month, 10), ClockTime(12, 0)}));
        checks.insert(checks.end(), monthly.begin(), monthly.end());

        for (int64_t t : checks) {
            // The instant an hour before an early transition can lie ahead of the covered years,
            // where the converted form need not agree.
            if (t < begin)
                continue;
            ++instants;
            const int64_t want = ReferenceOffset(t);
            const int64_t got = OurOffset(zone, t);
            if (want != got) {
                ADD_FAILURE() << name << " at " << Instant(t) << ": converted offset " << got
                              << " s, compiled data " << want << " s";
                break;  // one line a zone
            }
        }
        // Away from any change, local times convert back to the same moment.
        for (int64_t t : monthly) {
            const int64_t offset = ReferenceOffset(t);
            // Near a change a local time can occur twice or not at all, so it has no unique way
            // back. An instant counts only if the offset is the same a day before and a day after.
            if (ReferenceOffset(t - 86400) != offset || ReferenceOffset(t + 86400) != offset)
                continue;
            DateTime local = FromUnix(t + offset);
            zone.LocalToUtc(local);
            if (UnixOf(local) != t) {
                ADD_FAILURE() << name << ": local time of " << Instant(t) << " converts back to "
                              << Instant(UnixOf(local));
                break;
            }
        }
    }
    // Guards against a pass that compared next to nothing, as with a cut-off source file.
    EXPECT_GT(compared, 300u);
    std::printf("%zu zones compared at %zu instants\n", compared, instants);
}

}  // namespace
