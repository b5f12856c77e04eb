// Files shaped like those of mail and groupware programs: quoted parameter values, values folded
// right after their ":", and one damaged object among good ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/vobject/tests/test_support.h"

namespace tide::vobject::testing {
namespace {

// The 8-bit value of property `name` of `o` ("<none>" when it has none).
std::string ValueOf(VObject* o, const char* name) {
    VObject* p = isAPropertyOf(o, name);
    if (p == nullptr || vObjectValueType(p) != VCVT_USTRINGZ)
        return "<none>";
    char* text = fakeCString(vObjectUStringZValue(p));
    std::string value = text ? text : "";
    std::free(text);
    return value;
}

// ValueOf for each object of a list, or each nested object of `o`.
std::vector<std::string> ValuesInList(VObject* list, const char* name) {
    std::vector<std::string> values;
    for (; list; list = list->next)
        values.push_back(ValueOf(list, name));
    return values;
}
std::vector<std::string> ValuesInObjects(VObject* o, const char* name) {
    std::vector<std::string> values;
    VObjectIterator i;
    initPropIterator(&i, o);
    while (moreIteration(&i)) {
        VObject* p = nextVObject(&i);
        if (vObjectValueType(p) == VCVT_NOVALUE && getPropCount(p) > 0)
            values.push_back(ValueOf(p, name));
    }
    return values;
}

// The objects read back from what the writer made of `list` are the same.
void ExpectRoundTrip(VObject* list) {
    MessageLog log;
    const std::string written = Write(list);
    ObjectList back = Parse(written);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(Dump(back.get()), Dump(list));
    EXPECT_EQ(Write(back.get()), written);
}

TEST(RealFiles, ADamagedCardIsDroppedAndEveryOtherKept) {
    MessageLog log;
    ObjectList list = Parse(ReadFile("data/damaged.vcf"));
    ASSERT_NE(list, nullptr);
    // Card 2 has a quoted-printable line broken without a soft break, card 4 a line without ":".
    EXPECT_EQ(
        ValuesInList(list.get(), "FN"),
        (std::vector<std::string>{"J\xc3\xbcrgen M\xc3\xbcller", "Luc Dubois", "Ken Tanaka"}));
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"parse error at line 13", "parse error at line 31"}));

    VObject* tel = isAPropertyOf(list.get(), "TEL");
    ASSERT_NE(tel, nullptr);
    EXPECT_STREQ(vObjectStringZValue(isAPropertyOf(tel, "TYPE")), "WORK,VOICE");
    EXPECT_STREQ(vObjectStringZValue(isAPropertyOf(tel, "X-PREF")), "1");
    VObject* luc = list->next;
    VObject* adr = isAPropertyOf(luc, "ADR");
    ASSERT_NE(adr, nullptr);
    EXPECT_EQ(ValueOf(adr, "STREET"), "12 rue de la Paix\r\nB\xc3\xa2timent B");
    EXPECT_EQ(ValueOf(adr, "PC"), "75002");
    EXPECT_EQ(ValueOf(luc, "LABEL"), "12 rue de la Paix");
    ExpectRoundTrip(list.get());
}

TEST(RealFiles, ADamagedEventIsDroppedAndTheCalendarKept) {
    MessageLog log;
    ObjectList list = Parse(ReadFile("data/groupware.vcs"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"parse error at line 18"});
    VObject* cal = list.get();
    EXPECT_EQ(ValueOf(cal, "VERSION"), "1.0");
    EXPECT_EQ(ValuesInObjects(cal, "UID"), (std::vector<std::string>{"gw-1", "gw-3"}));
    VObject* event = isAPropertyOf(cal, "VEVENT");
    ASSERT_NE(event, nullptr);
    EXPECT_STREQ(vObjectStringZValue(isAPropertyOf(isAPropertyOf(event, "DTSTART"), "TZID")),
                 "Europe/Berlin");
    EXPECT_EQ(ValueOf(event, "SUMMARY"),
              "Besprechung \xc3\xbc"
              "ber das Budget");
    EXPECT_EQ(ValueOf(event, "DESCRIPTION"), "Agenda: rooms;budget");
    ExpectRoundTrip(list.get());
}

}  // namespace
}  // namespace tide::vobject::testing
