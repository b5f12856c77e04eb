/*
 * Tests the base the converters stand on: parsing text into a list of objects under size limits,
 * reading values by charset, writing properties with the escapes a flavour asks for, and the
 * lookups by code table and by key. Objects are either parsed from text or built by hand with the
 * VObject functions.
 */
#include "exchange/vcalendar/vcobjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/memorystream.h"

namespace {

class Recorder final : public TwProgressIndicator {
  public:
    void Start(const ZepString&, uint32_t) override {}
    void SetValue(const ZepString&, uint32_t value) override { values.push_back(value); }
    void End() override {}
    std::vector<uint32_t> values;
};

std::string Written(TwVCObjects& c) {
    return c.WriteMemory();
}

TEST(VCObjects, ParsingTwiceKeepsEveryObject) {
    TwVCObjects c(0);
    const std::string a = "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n";
    const std::string b = "BEGIN:VCARD\r\nN:C\r\nEND:VCARD\r\n";
    ASSERT_TRUE(c.ParseMemory(a.data(), a.size()));
    ASSERT_TRUE(c.ParseMemory(b.data(), b.size()));
    int count = 0;
    for (VObject* o = c.GetObjects(); o; o = o->next)
        ++count;
    // The second parse appends: two cards from the first text and one from the second.
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(c.ParseMemory(nullptr, 0));
}

TEST(VCObjects, FileLimitRefusesBeforeParsing) {
    TwVCObjects c(0);
    TwExchangeLimits limits;
    // The text is 29 bytes, so a limit of 10 refuses it from memory and from a stream alike.
    limits.maxFileBytes = 10;
    c.SetLimits(limits);
    const std::string a = "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n";
    EXPECT_FALSE(c.ParseMemory(a.data(), a.size()));
    MemoryStream s(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(a.data()), a.size()));
    EXPECT_FALSE(c.ParseStream(s));
}

TEST(VCObjects, ValueLimitReadsAsAbsent) {
    TwVCObjects c(0);
    TwExchangeLimits limits;
    limits.maxValueBytes = 4;
    c.SetLimits(limits);
    VObject* o = newVObject("VCARD");
    VObject* p = addProp(o, "NOTE");
    setVObjectStringZValue(p, "too long");
    // The 8-byte value goes over the limit of 4 and reads as empty, not cut to 4 bytes.
    EXPECT_TRUE(c.GetString(p).IsEmpty());
    // Never given to the converter, so the test frees it.
    cleanVObject(o);
}

TEST(VCObjects, TextPropertiesAreMarkedAndEscaped) {
    // Flavour 1 makes CR LF of a lone LF but does not double the CR of an existing pair. The é
    // needs no escape and goes out as the single byte E9.
    struct Row {
        int32_t flavour;
        std::u16string value;
        std::string line;
    } rows[] = {
        {0, u"a\tb", "NOTE;ENCODING=QUOTED-PRINTABLE:a=09b"},
        {0, u"a\nb", "NOTE;ENCODING=QUOTED-PRINTABLE:a=0A=\r\nb"},
        {1, u"a\nb", "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0A=\r\nb"},
        {1, u"a\r\nb", "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0A=\r\nb"},
        {0, u"caf\u00e9", "NOTE:caf\xe9"},
    };
    for (const Row& row : rows) {
        TwVCObjects c(row.flavour);
        VObject* o = newVObject("VCARD");
        EXPECT_EQ(c.AddStringProperty(o, "X-EMPTY", ZepString()), nullptr);
        ASSERT_NE(c.AddStringProperty(o, "NOTE", ZepString(row.value)), nullptr);
        // Hands the object to the converter, which is why no cleanVObject follows here.
        c.AppendObjects(o);
        EXPECT_NE(Written(c).find(row.line), std::string::npos) << Written(c);
    }
}

TEST(VCObjects, CharsetSelectsTheEncoding) {
    const std::string text =
        "BEGIN:VCARD\r\nX-A;CHARSET=IBM850:M\x81ller\r\nNOTE;CHARSET=ISO-8859-1:\xe9\r\n"
        "TITLE;CHARSET=utf-8:\xc3\xa9t\xc3\xa9\r\nX-B;CHARSET=x-unknown:\xe9\r\nEND:VCARD\r\n";
    TwVCObjects c(0);
    ASSERT_TRUE(c.ParseMemory(text.data(), text.size()));
    ZepString v;
    ASSERT_TRUE(c.GetPropertyString("X-A", c.GetObjects(), v));
    EXPECT_EQ(v.ToUtf8(), "M\xc3\xbcller");
    ASSERT_TRUE(c.GetPropertyString("NOTE", c.GetObjects(), v));
    EXPECT_EQ(v.ToUtf8(), "\xc3\xa9");
    ASSERT_TRUE(c.GetPropertyString("TITLE", c.GetObjects(), v));
    EXPECT_EQ(v.ToUtf8(), "\xc3\xa9t\xc3\xa9");
    // For a charset the reader does not know, byte E9 still reads as é, as it would in ISO-8859-1.
    ASSERT_TRUE(c.GetPropertyString("X-B", c.GetObjects(), v));
    EXPECT_EQ(v.ToUtf8(), "\xc3\xa9");
    ZepString untouched(u"x");
    EXPECT_FALSE(c.GetPropertyString("URL", c.GetObjects(), untouched));
    EXPECT_EQ(untouched, ZepString(u"x"));
}

TEST(VCObjects, TablesAndProgress) {
    ZepString name;
    ASSERT_TRUE(TwVCObjects::CodeToName(1, kTwVCRoleTable, name));
    EXPECT_EQ(name, ZepString(u"ORGANIZER"));
    // Code 5 has two spellings: "1-" is the one written, and "LD" is read as well.
    ASSERT_TRUE(TwVCObjects::CodeToName(5, kTwVCWeekNumberTable, name));
    EXPECT_EQ(name, ZepString(u"1-"));
    uint16_t code = 0;
    EXPECT_TRUE(TwVCObjects::NameToCode("LD", kTwVCWeekNumberTable, code));
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(TwVCObjects::NameToCode("25", kTwVCCompletionTable, code));

    Recorder r;
    TwVCObjects c(0);
    // Progress fills the span from 50 to 100: 30 of 60 gives 50 + 25 = 75. A total of 0 counts as
    // done and gives 100.
    c.SetProgress(&r, u"", 50, 50);
    c.IndicateProgress(30, 60);
    c.IndicateProgress(60, 60);
    c.IndicateProgress(1, 0);
    EXPECT_EQ(r.values, (std::vector<uint32_t>{75, 100, 100}));
}

TEST(VCObjects, FindByKeyPairsAttendeesAndNames) {
    const std::string text =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nX-NAME;X-KEY=K1:Bea\r\nATTENDEE;X-KEY=K0:a@x\r\n"
        "ATTENDEE;X-KEY=K1:b@x\r\nX-NAME;X-KEY=K0:Al\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    TwVCObjects c(0);
    ASSERT_TRUE(c.ParseMemory(text.data(), text.size()));
    VObject* event = isAPropertyOf(c.GetObjects(), "VEVENT");
    ASSERT_NE(event, nullptr);
    // The names stand in the text as K1, K0, so a search by position would give Bea for K0.
    VObject* al = c.FindByKey(u"K0", event, "X-NAME");
    VObject* bea = c.FindByKey(u"K1", event, "X-NAME");
    ASSERT_TRUE(al && bea);
    EXPECT_EQ(c.GetString(al), ZepString(u"Al"));
    EXPECT_EQ(c.GetString(bea), ZepString(u"Bea"));
    EXPECT_EQ(c.FindByKey(u"K2", event, "X-NAME"), nullptr);
}

}  // namespace
