// Writing trees as text: line ends, escapes, fields, groups, base64 and the caller's buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "exchange/vobject/tests/test_support.h"

namespace tide::vobject::testing {
namespace {

// A VCARD holding one property built by `build`, written as text.
template <typename Build>
std::string WriteCardWith(Build build) {
    Object card(newVObject("VCARD"));
    // `build` works on the card in place, and the card is freed after its text has been copied
    // into the result.
    build(card.get());
    return Write(card.get());
}

std::string Card(const std::string& lines) {
    return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
}

TEST(Write, QuotedPrintableParameterAndEscapes) {
    EXPECT_EQ(WriteCardWith([](VObject* c) {
                  VObject* x = addProp(c, "X");
                  setVObjectStringZValue(x, "a");
                  setVObjectStringZValue(addProp(x, "ENCODING"), "QUOTED-PRINTABLE");
              }),
              Card("X;ENCODING=QUOTED-PRINTABLE:a\r\n"));
    // An LF inside the value is written as "=0A" followed by the soft break "=" and CR LF, so the
    // text breaks where the value does: "a", LF, "b" takes two lines.
    EXPECT_EQ(WriteCardWith([](VObject* c) { addPropValue(c, "NOTE", "a\nb"); }),
              Card("NOTE:a=0A=\r\nb\r\n"));
    // A last LF gets no soft break. Without an encoding only CR and LF are escaped.
    EXPECT_EQ(WriteCardWith([](VObject* c) { addPropValue(c, "NOTE", "x=\t;\xe9\r\n"); }),
              Card("NOTE:x=\t;\xe9=0D=0A\r\n"));
}

// Quoted-printable text escapes "=" and what the reader would take apart; parameter values are
// quoted where a bare word would not hold them.
TEST(Write, EscapesWhatTheReaderWouldTakeApart) {
    // Returns its argument, so it can wrap a property that already has a value as well as one that
    // is still to get fields.
    auto qp = [](VObject* p) {
        setVObjectStringZValue(addProp(p, "ENCODING"), "QUOTED-PRINTABLE");
        return p;
    };
    // A ";" stays bare only between two values that survive the split. In ";a;;b; c;" the first
    // has nothing before it, the second is followed by another ";", the fourth by a blank and the
    // last by nothing, so these become "=3B"; only the third, before "b", is left as a separator.
    // In the last row, folding after the colon keeps "BEGIN:vcard" from standing on one line,
    // where it would open a block.
    const struct {
        const char* name;
        std::function<void(VObject*)> build;
        std::string line;
    } kRows[] = {
        {"an = in quoted-printable", [&](VObject* c) { qp(addPropValue(c, "NOTE", "x=3D41")); },
         "NOTE;ENCODING=QUOTED-PRINTABLE:x=3D3D41"},
        {"a ; between values stays a separator",
         [&](VObject* c) { qp(addPropValue(c, "CATEGORIES", "A;B")); },
         "CATEGORIES;ENCODING=QUOTED-PRINTABLE:A;B"},
        {"a ; that would lose an empty value or a blank",
         [&](VObject* c) { qp(addPropValue(c, "NOTE", ";a;;b; c;")); },
         "NOTE;ENCODING=QUOTED-PRINTABLE:=3Ba=3B;b=3B c=3B"},
        {"a ; or a leading blank in a field",
         [&](VObject* c) { addPropValue(qp(addProp(c, "ADR")), "STREET", " Main; St"); },
         "ADR;ENCODING=QUOTED-PRINTABLE:;;=20Main=3B St"},
        {"values beyond the fields follow all of them",
         [&](VObject* c) {
             // "h;i" is the value of ADR itself and STREET its third field. All seven fields must
             // be written, even the empty ones, or "h" would be read as a field: seven semicolons
             // stand before it.
             VObject* adr = addPropValue(c, "ADR", "h;i");
             addPropValue(adr, "STREET", "s");
         },
         "ADR:;;s;;;;;h;i"},
        {"parameter values that need quotes",
         [&](VObject* c) {
             // A value without a quote is quoted whole, as in B and C, and an empty one becomes a
             // bare pair of quotes, as in D. A quote can't stand inside the quoted part, so in F
             // only "a=" is quoted and the rest follows bare, and in E an empty quoted part goes
             // before the leading quote.
             VObject* tel = addPropValue(c, "TEL", "1");
             setVObjectStringZValue(addProp(tel, "A"), "utf-8");
             setVObjectStringZValue(addProp(tel, "B"), "a;b:c");
             setVObjectStringZValue(addProp(tel, "C"), " x");
             setVObjectStringZValue(addProp(tel, "D"), "");
             setVObjectStringZValue(addProp(tel, "E"), "\"q");
             setVObjectStringZValue(addProp(tel, "F"), "a=b\"c");
         },
         "TEL;A=utf-8;B=\"a;b:c\";C=\" x\";D=\"\";E=\"\"\"q;F=\"a=\"b\"c:1"},
        {"a property BEGIN holding a block name",
         [&](VObject* c) { addPropValue(c, "BEGIN", "vcard"); }, "BEGIN:\r\n vcard"},
    };
    for (const auto& row : kRows) {
        EXPECT_EQ(WriteCardWith(row.build), Card(row.line + "\r\n")) << row.name;
    }
}

TEST(Write, FieldsUpToTheLastPresent) {
    // RUNTIME is the first field, so no semicolon is needed: fields after the last present one are
    // left out.
    EXPECT_EQ(WriteCardWith([](VObject* c) {
                  VObject* alarm = addProp(c, "AALARM");
                  addPropValue(alarm, "RUNTIME", "19970101T100000Z");
              }),
              Card("AALARM:19970101T100000Z\r\n"));
    EXPECT_EQ(WriteCardWith([](VObject* c) {
                  VObject* adr = addProp(c, "ADR");
                  addPropValue(adr, "L", "Town");  // field order, not insertion order
                  addPropValue(adr, "STREET", "Main St");
                  // HOME is not one of the ADR fields, so it is written as a parameter before the
                  // colon instead of as a value after it.
                  setVObjectStringZValue(addProp(adr, "HOME"), "1");
              }),
              Card("ADR;HOME=1:;;Main St;Town\r\n"));
    // With no field present the value is empty, but the colon is still written.
    EXPECT_EQ(WriteCardWith([](VObject* c) { addProp(c, "N"); }), Card("N:\r\n"));
}

TEST(Write, NumbersGroupsAndSkippedObjects) {
    EXPECT_EQ(WriteCardWith([](VObject* c) {
                  // The number is larger than a signed 32-bit integer can hold and would come out
                  // as -294967296 if it were printed as one.
                  setVObjectIntegerValue(addProp(c, "X-I"), 4000000000u);
                  setVObjectLongValue(addProp(c, "X-L"), 12);
                  // The group name keeps its case, while the property name is written in its
                  // canonical spelling, TEL.
                  addGroup(c, "grp.tel");
              }),
              Card("X-I:4000000000\r\nX-L:12\r\ngrp.TEL:\r\n"));
    // Only block names are written at the top level; a nested block stays a block.
    VObject* list = nullptr;
    // NOTE is not a block name, so it leaves no text and does not stop the writer from going on to
    // the calendar behind it.
    addList(&list, newVObject("NOTE"));
    VObject* cal = newVObject("VCALENDAR");
    addProp(cal, "VEVENT");
    addList(&list, cal);
    EXPECT_EQ(Write(list), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    cleanVObjects(list);
}

TEST(Write, RawValueAsBase64Lines) {
    unsigned char bytes[100];
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. The first byte is 0, so a
    // writer or reader that stopped at a zero would fail.
    for (int i = 0; i < 100; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    std::string text = WriteCardWith([&](VObject* c) {
        VObject* photo = addPropSizedValue(c, "PHOTO", reinterpret_cast<char*>(bytes), 100);
        setVObjectStringZValue(addProp(photo, "ENCODING"), "BASE64");
    });
    const std::string golden = ReadFile("data/photo100.golden");
    // A missing golden file reads as "", which this reports apart from a difference in the text.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text, golden);
    // Two full lines of 16 groups, one of 2 groups ending in "==", then an empty line.
    size_t first = text.find("\r\n    ");
    ASSERT_NE(first, std::string::npos);
    // Adding 6 skips the line end and the four blanks of the indent. A full line holds 64
    // characters for 48 bytes, so 100 bytes are 48 + 48 + 4, and the last 4 make one whole group
    // and one with a single byte, padded with "==".
    EXPECT_EQ(text.substr(first + 6, 64).find(' '), std::string::npos);
    EXPECT_NE(text.find("==\r\n\r\n\r\nEND:VCARD"), std::string::npos);
    // And it reads back to the same bytes.
    ObjectList back = Parse(text);
    ASSERT_NE(back, nullptr);
    VObject* photo = isAPropertyOf(back.get(), "PHOTO");
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(vObjectValueType(photo), unsigned{VCVT_RAW});
    EXPECT_EQ(vObjectLongValue(isAPropertyOf(photo, VCDataSizeProp)), 100u);
    EXPECT_EQ(std::memcmp(vObjectAnyValue(photo), bytes, 100), 0);
}

TEST(Write, IntoTheCallersBuffer) {
    Object card(newVObject("VCARD"));
    const std::string expected = "BEGIN:VCARD\r\nEND:VCARD\r\n";  // 24 bytes
    struct Row {
        const char* name;
        unsigned long size;
        bool fits;
    };
    // The text needs 24 bytes and its zero one more, but the writer asks for yet another, so 26 is
    // the smallest size that works and 25 is refused.
    const Row rows[] = {{"roomy", 64, true},
                        {"zero and one spare", 26, true},
                        {"room for the zero only", 25, false},
                        {"too small", 10, false}};
    for (const Row& row : rows) {
        char buffer[64];
        // `len` goes in as the size of the buffer and comes out as the length of the text without
        // its zero, so it is set again for each row.
        unsigned long len = row.size;
        char* result = writeMemVObject(buffer, &len, card.get());
        if (row.fits) {
            ASSERT_EQ(result, buffer) << row.name;
            EXPECT_EQ(len, expected.size()) << row.name;
            EXPECT_EQ(std::string(buffer), expected) << row.name;
        } else {
            EXPECT_EQ(result, nullptr) << row.name;
        }
    }
    unsigned long len = 0;
    // With a null buffer the writer allocates the memory itself, whatever size is passed in, and
    // the caller has to free it.
    char* own = writeMemVObject(nullptr, &len, card.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(len, expected.size());
    EXPECT_EQ(own[len], '\0');
    std::free(own);
}

}  // namespace
}  // namespace tide::vobject::testing
