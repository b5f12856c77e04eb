// Read, write, read again: the writer's text for each fixture matches its golden file, and
// reading it back gives the tree the fixture gave; awkward values and texts come back equal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exchange/vobject/tests/test_support.h"

namespace tide::vobject::testing {
namespace {

// The parameter is a file name under data/. The text expected from the writer sits beside it,
// under the same name with ".golden" added.
class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, WriteMatchesGoldenAndReadsBackTheSame) {
    const std::string path = std::string("data/") + GetParam();
    const std::string input = ReadFile(path);
    // ReadFile gives "" for a file it can't open, so a wrong working directory stops the test here
    // with the path in the message.
    ASSERT_FALSE(input.empty()) << path;
    MessageLog log;
    ObjectList first = Parse(input);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(log.messages().empty());
    const std::string written = Write(first.get());
    EXPECT_EQ(written, ReadFile(path + ".golden"));
    ObjectList second = Parse(written);
    ASSERT_NE(second, nullptr);
    // The golden file pins the exact text; these two checks show that reading that text loses
    // nothing and that writing it again is stable.
    EXPECT_EQ(Dump(second.get()), Dump(first.get()));
    EXPECT_EQ(Write(second.get()), written);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, ::testing::Values("calendar.vcs", "contacts.vcf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // A parameterized test name may hold only letters, digits and
                             // underscores, so it is cut before the first dot: "calendar.vcs"
                             // gives "calendar".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// `lines` has to bring its own "\r\n" after its last line, or END:VCARD would be joined to that
// line.
std::string Card(const std::string& lines) {
    return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
}

std::string Narrow(const char16_t* u) {
    char* text = u ? fakeCString(u) : nullptr;
    std::string value = text ? text : "<none>";
    std::free(text);
    return value;
}

// Values that need escaping somewhere: "=", ";" and blanks where the reader takes them apart,
// control bytes, quotes, block keywords, and text around the first token buffer size.
const std::vector<std::string>& AwkwardValues() {
    // In quoted-printable text "=3D" stands for "=" and "=41" for "A". Written without escapes,
    // the first value would come back as "x=41" and the second as "xA".
    static const std::vector<std::string> values = {"x=3D41",
                                                    "x=41",
                                                    "=",
                                                    "==",
                                                    "=0",
                                                    "a=\n",
                                                    "a;b",
                                                    ";a;",
                                                    "a;;b",
                                                    "a; b",
                                                    "a;\tb",
                                                    ";",
                                                    " lead",
                                                    "trail ",
                                                    "\ttab",
                                                    "in\tside",
                                                    "line\nbreak\n",
                                                    "cr\rlf\r\n",
                                                    "\x01\x1f\x7f",
                                                    "\xff\xe9\xfc",
                                                    "semi;colon:colon",
                                                    "BEGIN:VCARD",
                                                    "END:VCALENDAR",
                                                    "q\"uote",
                                                    "\"",
                                                    "\"quoted\"",
                                                    "a\"b;c",
                                                    std::string(255, 'v'),
                                                    std::string(256, '=') + ";",
                                                    std::string(257, ';')};
    return values;
}

// Each place a value can stand: how to build it, and where to find it again.
struct Shape {
    const char* name;
    std::function<void(VObject* card, const std::string& value)> build;
    std::function<std::string(VObject* card)> read;
};

// The encoding is an ordinary child property of `p`. It goes on the property that is written as a
// line, which for ADR and N is the parent of the fields and not a field itself.
void QuotedPrintable(VObject* p) {
    setVObjectStringZValue(addProp(p, "ENCODING"), "QUOTED-PRINTABLE");
}

const Shape kShapes[] = {
    {"quoted-printable value",
     [](VObject* c, const std::string& v) { QuotedPrintable(addPropValue(c, "NOTE", v.c_str())); },
     [](VObject* c) { return Narrow(vObjectUStringZValue(isAPropertyOf(c, "NOTE"))); }},
    {"quoted-printable field",
     [](VObject* c, const std::string& v) {
         VObject* adr = addProp(c, "ADR");
         QuotedPrintable(adr);
         addPropValue(adr, "STREET", v.c_str());
         // C is the last of the seven ADR fields and STREET the third. If "a;b" in STREET were
         // written with a bare ";", the line would be ";;a;b;;;;c": "b" would become the fourth
         // field and "c" would fall behind the seventh. The reader lambda checks C first to catch
         // that shift.
         addPropValue(adr, "C", "c");
     },
     [](VObject* c) {
         VObject* adr = isAPropertyOf(c, "ADR");
         if (Narrow(vObjectUStringZValue(isAPropertyOf(adr, "C"))) != "c")
             return std::string("<fields moved>");
         return Narrow(vObjectUStringZValue(isAPropertyOf(adr, "STREET")));
     }},
    {"quoted-printable values beyond the fields",
     [](VObject* c, const std::string& v) {
         // N gets both a field, G, and a value of its own. The writer puts such a value behind the
         // fields, so G must still read "g" while the value, with the semicolons inside it, comes
         // back on N itself.
         VObject* n = addProp(c, "N");
         QuotedPrintable(n);
         addPropValue(n, "G", "g");
         setVObjectUStringZValue_(n, fakeUnicode(v.c_str(), nullptr));
     },
     [](VObject* c) {
         VObject* n = isAPropertyOf(c, "N");
         if (Narrow(vObjectUStringZValue(isAPropertyOf(n, "G"))) != "g")
             return std::string("<fields moved>");
         return Narrow(vObjectUStringZValue(n));
     }},
    {"parameter value",
     [](VObject* c, const std::string& v) {
         setVObjectStringZValue(addProp(addPropValue(c, "TEL", "1"), "X-P"), v.c_str());
     },
     [](VObject* c) {
         VObject* p = isAPropertyOf(isAPropertyOf(c, "TEL"), "X-P");
         return p && vObjectStringZValue(p) ? std::string(vObjectStringZValue(p)) : "<none>";
     }},
};

TEST(RoundTripValues, WrittenValuesReadBackEqual) {
    for (const Shape& shape : kShapes) {
        for (const std::string& value : AwkwardValues()) {
            // A parameter value cannot hold a line end, nor a quote beside the text that needs
            // quoting; no reader gives one.
            if (std::string(shape.name) == "parameter value" &&
                (value.find_first_of("\r\n") != std::string::npos || value == "a\"b;c"))
                continue;
            // The card is new for each pair of shape and value, so nothing added for one value is
            // seen by the next.
            Object card(newVObject("VCARD"));
            shape.build(card.get(), value);
            const std::string text = Write(card.get());
            // Creating the log empties the shared message list, so it has to come before Parse. A
            // value that reads back right but with a complaint from the reader still fails below.
            MessageLog log;
            ObjectList back = Parse(text);
            ASSERT_NE(back, nullptr) << shape.name << ": " << text;
            EXPECT_EQ(shape.read(back.get()), value) << shape.name << ": " << text;
            EXPECT_TRUE(log.messages().empty()) << shape.name << ": " << text;
        }
    }
}

// Texts whose reading the writer must give back: read, write, read again gives the same tree,
// and writing that gives the same text.
const struct {
    const char* name;
    // These rows start from text, to reach trees that the shapes above don't build. In "more
    // values than fields", for example, the first line has nine values for the seven ADR fields: a
    // to g fill them, and h and i are left to ADR itself.
    std::string text;
} kTexts[] = {
    {"escapes in quoted-printable values", Card("NOTE;QP:x=3D41=3B=3B;=20a=3B=09\r\nX;QP:=3B\r\n")},
    {"a semicolon inside a quoted-printable field",
     Card("ADR;ENCODING=QUOTED-PRINTABLE:;;Main=3B St;Town=3B\r\n")},
    {"more values than fields", Card("ADR:a;b;c;d;e;f;g;h;i\r\nN:;;;;;x\r\nN;QP:;;;;;=3B;y\r\n")},
    {"control bytes in a plain value", Card("NOTE:a\tb\x01c \r\n")},
    {"quoted parameter values",
     Card("NOTE;X-A=\"a;b:c\";X-B=\" lead\";X-C=\"\";X-D=\"\"\"x;X-E=\"q\"\"r:x\r\n")},
    {"a property BEGIN holding a block name", Card("BEGIN:\r\n VCARD\r\nEND:\r\n vcalendar;x\r\n")},
    {"a parameter BEGIN without a value before a block name",
     Card("LABEL;\r\n BEGIN:\r\n VCARD\r\nN;END:\r\n vTodo;x\r\n")},
    {"a folded value after END",
     Card("END:abcdefghijklmnopqrstuvwxyz\r\n 0123456789\r\nBEGIN:\r\n VCARD\r\n  x\r\n")},
    {"values folded after the colon",
     Card("NOTE:\r\n x\r\nLABEL;QP:\r\n =41\r\nSUMMARY:\t\r\n  x;\r\n  y\r\n")},
    {"base64 with fields", Card("N;BASE64:SGVsbG8=\r\n\r\n")},
    {"properties named like blocks", Card("VCARD:\r\nVEVENT;BASE64:SGVs\r\n\r\n") +
                                         "BEGIN:VCALENDAR\r\nVCARD:x\r\nVEVENT:\r\nVTODO:"
                                         "x\r\nVTODO;QP;A.B=c:\r\nEND:VCALENDAR\r\n"},
};

// The written text isn't compared with the row's text, because one tree can be spelled in several
// ways, as with different folding. What has to hold is that the first written text gives the same
// tree and is then written unchanged.
TEST(RoundTripTexts, ReadWriteReadGivesTheSame) {
    for (const auto& row : kTexts) {
        ObjectList first = Parse(row.text);
        // Dump gives "" for a null list, so without the two null checks a pair of failed reads
        // would compare as equal trees.
        ASSERT_NE(first, nullptr) << row.name;
        const std::string written = Write(first.get());
        ObjectList second = Parse(written);
        ASSERT_NE(second, nullptr) << row.name << ": " << written;
        EXPECT_EQ(Dump(second.get()), Dump(first.get())) << row.name << ": " << written;
        EXPECT_EQ(Write(second.get()), written) << row.name;
    }
}

}  // namespace
}  // namespace tide::vobject::testing
