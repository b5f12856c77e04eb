// Reading vCalendar and vCard text: tokens, values, encodings, blocks and error recovery.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/vobject/tests/test_support.h"

namespace tide::vobject::testing {
namespace {

// Feeds vCard and vCalendar texts to the parser and compares the tree's debug listing, the
// reported messages, the file position or the progress calls with what is expected. The table
// kReadCases drives ReadTest; the separate tests after it cover what a listing does not show, such
// as line numbers, token sizes around a buffer limit and progress. Error counters and the progress
// log are shared between parses, so a test reads them right after the parse they belong to and
// clears the progress log first.
std::string Card(const std::string& lines) {
    return "BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n";
}

// The input is a std::string because Card assembles it at run time. The dump stays a plain pointer
// so that null, meaning no tree at all, differs from any listing.
struct ReadCase {
    const char* name;
    std::string input;
    const char* dump;  // null: the parse is aborted
};

// A dump indents four spaces per level and shows [none] for a node without a value. Values fill a
// property's fields by position: in "ADR:;;Main St;Town" the two empty ones skip two fields, so
// the third becomes STREET and the fourth L. Base64 shows only its size: eight characters with one
// "=" give 6 - 1 = 5 bytes. Damage costs the innermost card or event, but a bad line directly in a
// calendar costs just that line. Literals are split after \xff because a following "b" would be
// read as another hex digit.
const ReadCase kReadCases[] = {
    {"parameter value with blanks", Card("ATTENDEE;STATUS=NEEDS ACTION:someone\r\n"),
     "VCARD=[none]\n    ATTENDEE=\"someone\"\n        STATUS=\"NEEDS ACTION\"\n"},
    {"valueless parameter and encodings by name", Card("TEL;HOME;qp:1=3D2\r\n"),
     "VCARD=[none]\n    TEL=\"1=2\"\n        HOME=[none]\n        QUOTED-PRINTABLE=[none]\n"},
    {"empty value, next line a new property", Card("DESCRIPTION:\r\nSUMMARY:x\r\n"),
     "VCARD=[none]\n    DESCRIPTION=[none]\n    SUMMARY=\"x\"\n"},
    {"values without fields joined by semicolons", Card("CATEGORIES:A;B;C\r\nX-E:;a;;b;\r\n"),
     "VCARD=[none]\n    CATEGORIES=\"A;B;C\"\n    X-E=\"a;b\"\n"},
    {"address fields", Card("ADR:;;Main St;Town\r\n"),
     "VCARD=[none]\n    ADR=[none]\n        STREET=\"Main St\"\n        L=\"Town\"\n"},
    {"values beyond the fields go to the property", Card("N:a;b;c;d;e;f;g\r\n"),
     "VCARD=[none]\n    N=\"f;g\"\n        F=\"a\"\n        G=\"b\"\n        ADDN=\"c\"\n"
     "        NPRE=\"d\"\n        NSUF=\"e\"\n"},
    {"folded line", Card("SUMMARY:ab\n cd\r\n"), "VCARD=[none]\n    SUMMARY=\"ab cd\"\n"},
    {"fold after a semicolon joins the next line's values", Card("CATEGORIES:A;  \r\n B\r\n"),
     "VCARD=[none]\n    CATEGORIES=\"A;B\"\n"},
    {"leading blanks of a plain value dropped, trailing kept", Card("SUMMARY:   x \r\n"),
     "VCARD=[none]\n    SUMMARY=\"x \"\n"},
    {"quoted-printable with soft line break",
     Card("NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0A=\nb\r\n"),
     "VCARD=[none]\n    NOTE=\"a\r\n            b\"\n        ENCODING=\"QUOTED-PRINTABLE\"\n"},
    {"quoted-printable keeps an = that starts no escape", Card("NOTE;QUOTED-PRINTABLE:x=y=4\r\n"),
     "VCARD=[none]\n    NOTE=\"x=y=4\"\n        QUOTED-PRINTABLE=[none]\n"},
    {"quoted-printable lower-case hex decodes", Card("NOTE;QP:=e9=3f\r\nTEL:1\r\n"),
     "VCARD=[none]\n    NOTE=\"\xe9?\"\n        QUOTED-PRINTABLE=[none]\n    TEL=\"1\"\n"},
    {"every form of line end", "BEGIN:VCARD\rFN:a\nN:b\n\rTEL:c\r\n\r\nEND:VCARD",
     "VCARD=[none]\n    FN=\"a\"\n    N=[none]\n        F=\"b\"\n    TEL=\"c\"\n"},
    {"groups", Card("A.B.TEL:1\r\n"),
     "VCARD=[none]\n    TEL=\"1\"\n        Grouping=\"B\"\n            Grouping=\"A\"\n"},
    {"names take the table's spelling", "begin:vcard\r\ndtstart:1\r\nx-own:2\r\nend:VCARD\r\n",
     "VCARD=[none]\n    DTSTART=\"1\"\n    x-own=\"2\"\n"},
    {"a name keeps its trailing blank", Card("NOTE :x\r\n"), "VCARD=[none]\n    NOTE =\"x\"\n"},
    {"vCalendar with events and to-dos",
     "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:e\r\nEND:VEVENT\r\n"
     "BEGIN:VTODO\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
     "VCALENDAR=[none]\n    VERSION=\"1.0\"\n    VEVENT=[none]\n        SUMMARY=\"e\"\n"
     "    VTODO=[none]\n"},
    {"several top-level objects and empty blocks",
     "BEGIN:VCARD\r\nEND:VCARD\r\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
     "VCARD=[none]\nVCALENDAR=[none]\n"},
    {"begin with blanks before the block name", "BEGIN: vcard\r\nFN:x\r\nEND\t: VCARD\r\n",
     "VCARD=[none]\n    FN=\"x\"\n"},
    {"BEGIN of another name is a property", Card("BEGIN:VALARM\r\n"),
     "VCARD=[none]\n    BEGIN=\"VALARM\"\n"},
    {"a blank after the block name is no block", "BEGIN:VCALENDAR \r\nEND:VCALENDAR\r\n", nullptr},
    {"alarm with only its runtime",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nAALARM:19970101T100000Z\r\nEND:VEVENT\r\nEND:"
     "VCALENDAR\r\n",
     "VCALENDAR=[none]\n    VEVENT=[none]\n        AALARM=[none]\n"
     "            RUNTIME=\"19970101T100000Z\"\n"},
    {"text outside the objects is passed over",
     "From: someone\r\n\r\n" + Card("FN:x\r\n") + "trailer: BEGIN:VCARD\r\n 2\r\n" +
         Card("FN:y\r\n") + "-- \r\n",
     "VCARD=[none]\n    FN=\"x\"\nVCARD=[none]\n    FN=\"y\"\n"},
    {"text after the last END starting with another character ends the input",
     Card("FN:x\r\n") + "#trailer: BEGIN:\r\n", "VCARD=[none]\n    FN=\"x\"\n"},
    {"a colon after the last END is passed over", Card("FN:x\r\n") + ":\r\n",
     "VCARD=[none]\n    FN=\"x\"\n"},
    {"a value cut off by the end of the input", "BEGIN:VCARD\r\nFN:x", nullptr},
    {"a missing END", "BEGIN:VCARD\r\nFN:x\r\n", nullptr},
    {"empty input", "", nullptr},
    {"a byte 0xFF is data",
     Card("FN:a\xff"
          "b\r\n"),
     "VCARD=[none]\n    FN=\"a\xff"
     "b\"\n"},
    {"base64 on the line of the name", Card("PHOTO;ENCODING=BASE64:SGVs bG8=\r\n\r\nFN:x\r\n"),
     "VCARD=[none]\n    PHOTO=[raw data]\n        ENCODING=\"BASE64\"\n        DATASIZE=5\n"
     "    FN=\"x\"\n"},
    {"base64 on indented lines", Card("PHOTO;BASE64:\r\n    SGVs\r\n    bG8\r\n\r\nFN:x\r\n"),
     "VCARD=[none]\n    PHOTO=[raw data]\n        BASE64=[none]\n        DATASIZE=5\n"
     "    FN=\"x\"\n"},
    {"parameters named like the tree's structure are dropped and select no encoding",
     Card("PHOTO;DATASIZE=BASE64:SGVsbG8=\r\nTEL;Grouping=BASE64:1\r\nADR;STREET=QP:;;x=3D\r\n"),
     "VCARD=[none]\n    PHOTO=\"SGVsbG8=\"\n    TEL=\"1\"\n    ADR=[none]\n        "
     "STREET=\"x=3D\"\n"},
    {"bad base64 skipped up to the empty line", Card("PHOTO;BASE64:SG*s\r\nTEL:1\r\n\r\nFN:x\r\n"),
     "VCARD=[none]\n    PHOTO=[none]\n        BASE64=[none]\n    FN=\"x\"\n"},
    {"an encoding ends with its line", Card("NOTE;QP;QP:a=3D\r\nTEL:b=3D\r\n"),
     "VCARD=[none]\n    NOTE=\"a=\"\n        QUOTED-PRINTABLE=[none]\n"
     "        QUOTED-PRINTABLE=[none]\n    TEL=\"b=3D\"\n"},
    {"a damaged card is dropped, the others kept",
     Card("FN:a\r\n") + Card("FN:b\r\nTEL=one:x\r\nN:b\r\n") + Card("FN:c\r\n"),
     "VCARD=[none]\n    FN=\"a\"\nVCARD=[none]\n    FN=\"c\"\n"},
    {"a digit starting a line damages its card", Card("FN:a\r\n1X:b\r\n") + Card("FN:c\r\n"),
     "VCARD=[none]\n    FN=\"c\"\n"},
    {"a quoted-printable line broken without a soft break damages its card",
     Card("FN:a\r\nNOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0A\r\n2 two\r\nTEL:1\r\n") +
         Card("FN:c\r\n"),
     "VCARD=[none]\n    FN=\"c\"\n"},
    {"a card without its END is dropped at the next BEGIN",
     "BEGIN:VCARD\r\nFN:a\r\n" + Card("FN:b\r\n"), "VCARD=[none]\n    FN=\"b\"\n"},
    {"an END of another block damages the event",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCARD\r\nUID:1\r\nEND:VEVENT\r\nBEGIN:VTODO\r\n"
     "UID:2\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
     "VCALENDAR=[none]\n    VTODO=[none]\n        UID=\"2\"\n"},
    {"a damaged event is dropped, the calendar and its other events kept",
     "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\n"
     "UID:2\r\nDESCRIPTION;QP:a=0D=0A\r\n(b)\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:3\r\n"
     "END:VEVENT\r\nEND:VCALENDAR\r\n",
     "VCALENDAR=[none]\n    VERSION=\"1.0\"\n    VEVENT=[none]\n        UID=\"1\"\n"
     "    VEVENT=[none]\n        UID=\"3\"\n"},
    {"a damaged line of the calendar's own is dropped alone",
     "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n@x\r\nTZ;X\r\nPRODID:p\r\nBEGIN:VEVENT\r\nUID:1\r\n"
     "END:VEVENT\r\nX-A=1\r\nEND:VCALENDAR\r\n",
     "VCALENDAR=[none]\n    VERSION=\"1.0\"\n    PRODID=\"p\"\n    VEVENT=[none]\n"
     "        UID=\"1\"\n"},
    {"a calendar cut off keeps its complete events",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:2\r\nSUMM",
     "VCALENDAR=[none]\n    VEVENT=[none]\n        UID=\"1\"\n"},
    {"quoted parameter values",
     Card("NOTE;CHARSET=\"utf-8\";X-TZ=\"Europe/Berlin\";X-Q=\"a;b:c=d\"e:x\r\n"),
     "VCARD=[none]\n    NOTE=\"x\"\n        CHARSET=\"utf-8\"\n        X-TZ=\"Europe/Berlin\"\n"
     "        X-Q=\"a;b:c=de\"\n"},
    {"a quoted encoding", Card("NOTE;ENCODING=\"QUOTED-PRINTABLE\":a=3Db\r\n"),
     "VCARD=[none]\n    NOTE=\"a=b\"\n        ENCODING=\"QUOTED-PRINTABLE\"\n"},
    {"parameter values beginning with a digit or a sign, or empty",
     Card("TEL;X-PREF=1;X-N=-2;X-E=;X-F=:1\r\n"),
     "VCARD=[none]\n    TEL=\"1\"\n        X-PREF=\"1\"\n        X-N=\"-2\"\n        X-E=\"\"\n"
     "        X-F=\"\"\n"},
    {"a quote left open damages its card", Card("NOTE;X=\"a:b\r\n") + Card("FN:y\r\n"),
     "VCARD=[none]\n    FN=\"y\"\n"},
    {"a value folded right after its colon",
     Card("NOTE:\r\n  folded\r\nLABEL;QP:\r\n =41\r\nN:\r\n\ta;b\r\nFN:\r\nTEL:1\r\n"),
     "VCARD=[none]\n    NOTE=\"folded\"\n    LABEL=\"A\"\n        QUOTED-PRINTABLE=[none]\n"
     "    N=[none]\n        F=\"a\"\n        G=\"b\"\n    FN=[none]\n    TEL=\"1\"\n"},
    {"a vEvent outside a vCalendar aborts", "BEGIN:VEVENT\r\nEND:VEVENT\r\n", nullptr},
    {"a word of 32 characters after BEGIN is no block name",
     Card("FN:a\r\nEND:ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\r\n") +
         "BEGIN:ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\r\n",
     "VCARD=[none]\n    FN=\"a\"\n    END=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\"\n"},
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name,
// where it would otherwise print the object's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, GivesTree) {
    const ReadCase& c = GetParam();
    ObjectList list = Parse(c.input);
    if (c.dump == nullptr) {
        // The listing is built only if the expectation fails, and then shows what was wrongly
        // accepted.
        EXPECT_EQ(list, nullptr) << Dump(list.get());
    } else {
        // An ASSERT, so that a missing tree ends the test here and is not passed on to Dump.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Dump(list.get()), c.dump);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // so "a byte 0xFF is data" becomes a_byte_0xFF_is_data. Names
                                 // must stay distinct after this step: two cases that differ only
                                 // in punctuation would clash. The cast keeps isalnum's argument
                                 // in its valid range where char is signed.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The value of `name` in the first object of `list` as 8-bit text ("<none>" when absent).
std::string ValueOf(VObject* list, const char* name) {
    VObject* p = list ? isAPropertyOf(list, name) : nullptr;
    if (p == nullptr || vObjectValueType(p) != VCVT_USTRINGZ)
        return "<none>";
    // fakeCString allocates the text, which is freed below once copied. It turns U+2028 and U+2029
    // back into line feed and carriage return and keeps the low byte of any other character, so
    // every 8-bit value can be compared.
    char* text = fakeCString(vObjectUStringZValue(p));
    std::string value = text ? text : "";
    std::free(text);
    return value;
}

// Each pass fixes the high digit and runs through all 22 low digits, so mixed-case pairs such as
// =aB are covered too. For high digit 3 the expected text is "0123456789:;<=>?:;<=>?", which also
// shows that a decoded "=" does not start another escape.
TEST(ReadQuotedPrintable, EveryHexDigitInEitherCaseDecodes) {
    const std::string digits = "0123456789ABCDEFabcdef";
    for (char high : digits) {
        std::string text;
        std::string expected;
        for (char low : digits) {
            int byte = std::stoi(std::string{high, low}, nullptr, 16);
            if (byte == 0)
                continue;  // a zero byte ends the text of a value
            text += std::string{'=', high, low};
            expected += static_cast<char>(byte);
        }
        ObjectList list = Parse(Card("NOTE;ENCODING=QUOTED-PRINTABLE:" + text + "\r\n"));
        EXPECT_EQ(ValueOf(list.get(), "NOTE"), expected) << text;
    }
    // Escapes alone and inside words. In "Stra=DFe" the letter after the escape is itself a hex
    // digit, so the row shows that an escape takes exactly two digits.
    const struct {
        const char* escaped;
        const char* decoded;
    } kNamed[] = {{"=3F", "?"},
                  {"=DF", "\xdf"},
                  {"=F6", "\xf6"},
                  {"=FC", "\xfc"},
                  {"=e9", "\xe9"},
                  {"Stra=DFe",
                   "Stra\xdf"
                   "e"},
                  {"K=f6ln", "K\xf6ln"}};
    for (const auto& row : kNamed) {
        ObjectList list = Parse(Card(std::string("NOTE;QP:") + row.escaped + "\r\n"));
        EXPECT_EQ(ValueOf(list.get(), "NOTE"), row.decoded) << row.escaped;
    }
}

// Values, names and parameter values around the size of the lexer's first token buffer.
TEST(ReadTokenBuffer, TokensAroundItsSizeReadBackEqual) {
    // One below, at and one above 256 and 512. The letters cycle through the alphabet, so a
    // character lost or doubled at a buffer boundary changes the text and not just its length.
    for (size_t size : {255u, 256u, 257u, 511u, 512u, 513u}) {
        std::string value;
        for (size_t i = 0; i < size; ++i)
            value += static_cast<char>('a' + i % 26);
        // Two characters are cut and two put in front, so the name is exactly as long as the
        // value.
        const std::string name = "X-" + value.substr(2);
        // Puts a token of the tested length in four places: a plain value, a quoted-printable
        // value, a parameter value and a property name. The letters contain no "=", so the
        // quoted-printable one must come back unchanged.
        const std::string lines = "NOTE:" + value + "\r\nQ;QP:" + value + "\r\nP;X-P=" + value +
                                  ":1\r\n" + name + ":n\r\n";
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass reads what the writer made of the first.
            ObjectList list = Parse(Card(lines));
            ObjectList again = Parse(Write(list.get()));
            VObject* card = (pass == 0 ? list : again).get();
            ASSERT_NE(card, nullptr) << size;
            EXPECT_EQ(ValueOf(card, "NOTE"), value) << size;
            EXPECT_EQ(ValueOf(card, "Q"), value) << size;
            VObject* param = isAPropertyOf(isAPropertyOf(card, "P"), "X-P");
            ASSERT_NE(param, nullptr) << size;
            // The parameter is read directly as 8-bit text, because ValueOf accepts only wide
            // values.
            EXPECT_EQ(vObjectStringZValue(param), value) << size;
            EXPECT_EQ(ValueOf(card, name.c_str()), "n") << size;
        }
    }
}

// The bad line is the third: BEGIN, FN:a, then TEL=one:x. The parse still returns a tree because
// the second card is intact, so a non-null result does not mean that nothing was reported.
TEST(ReadMessages, ParseErrorsAreReportedWithTheirLine) {
    MessageLog log;
    EXPECT_NE(Parse(Card("FN:a\r\nTEL=one:x\r\nN:b\r\n") + Card("FN:c\r\n")), nullptr);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "parse error at line 3");
    EXPECT_EQ(mime_nerrs, 1);
    EXPECT_EQ(mime_numErrors, 0);

    // The blank after the block name leaves no block to recover, so the result is null. The log
    // keeps the earlier message, hence the count of two and index 1 below.
    EXPECT_EQ(Parse("BEGIN:VCALENDAR \r\nEND:VCALENDAR\r\n"), nullptr);
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[1], "parse error at line 1");
}

TEST(ReadMessages, LinesAreCountedThroughFoldsAndEncodings) {
    MessageLog log;
    EXPECT_NE(Parse(Card("A:x\r\n y\r\nB;QP:1=\r\n2\r\nC;BASE64:\r\n QUJD\r\n\r\n\r\nD;E:\r\n"
                         "F=g:h\r\n") +
                    Card("FN:c\r\n")),
              nullptr);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], "parse error at line 11");
}

TEST(ReadMessages, EachDamageIsReportedOnceWithTheLineWhereItBegan) {
    MessageLog log;
    EXPECT_NE(Parse(Card("FN:a\r\n") + "BEGIN:VCARD\r\nA=b=c=d:x\r\nB;C\r\n D\r\nFN:y\r\n" +
                    "BEGIN:VCALENDAR\r\nX-A=1\r\nBEGIN:VEVENT\r\nUID:1\r\n(x)\r\nEND:VEVENT\r\n"
                    "BEGIN:VEVENT\r\nDTSTART:19990101T100000Z\r\nEND:VCALENDAR"),
              nullptr);
    const std::vector<std::string> expected = {
        "parse error at line 5",   // A=b=c=d: one report for the card, its END missing too
        "parse error at line 10",  // X-A=1 of the calendar's own
        "parse error at line 13",  // "(x)" in the first event
        "parse error at line 17",  // the second event's missing END
    };
    EXPECT_EQ(log.messages(), expected);
    // The counter agrees with the number of messages, one for each damage and not one for each bad
    // line.
    EXPECT_EQ(mime_nerrs, 4);
}

// Nine encodings are given here, while the table has a line with two that reads normally. Unlike
// ordinary damage, this ends the whole parse, so the result is null even though the card has its
// END.
TEST(ReadMessages, TooManyEncodingsOnOneLine) {
    MessageLog log;
    // The mode stack is full before the values: the line cannot be read and the parse ends.
    EXPECT_EQ(Parse(Card("NOTE;QP;QP;QP;QP;QP;QP;QP;QP;QP:a=3D\r\nFN:b\r\n")), nullptr);
    ASSERT_FALSE(log.messages().empty());
    // Only the first message is checked, so others may follow it.
    EXPECT_EQ(log.messages()[0], "lexical context stack overflow at line 2");
}

TEST(ReadMessages, FileThatCannotBeOpened) {
    MessageLog log;
    EXPECT_EQ(Parse_MIME_FromFileName("/nonexistent/x.vcf"), nullptr);
    ASSERT_EQ(log.messages().size(), 1u);
    // No line number is added, since the failure comes before any parsing and goes through
    // ReportPlainError.
    EXPECT_EQ(log.messages()[0], "can't open file '/nonexistent/x.vcf' for reading\n");
    // Without a handler the call must still return null; only the message disappears.
    registerMimeErrorHandler(nullptr);
    EXPECT_EQ(Parse_MIME_FromFileName("/nonexistent/x.vcf"), nullptr);  // silent
}

TEST(ReadFiles, FromFileAndFileName) {
    const std::string text = Card("FN:x\r\n");
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("junk", file);
    // Four bytes of junk come first, so start is 4. Parsing has to begin at the stream's current
    // position and not at the start of the file. The seek back is also what permits reading after
    // writing on the same stream.
    long start = std::ftell(file);
    std::fputs(text.c_str(), file);
    std::fseek(file, start, SEEK_SET);
    ObjectList list(Parse_MIME_FromFile(file));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Dump(list.get()), "VCARD=[none]\n    FN=\"x\"\n");
    // A failed parse puts the file back where it was.
    std::fseek(file, 0, SEEK_SET);
    // From offset 0 the junk runs into the BEGIN line, so no card is opened and the parse fails.
    EXPECT_EQ(Parse_MIME_FromFile(file), nullptr);
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);

    // The path is relative, so the test needs a working directory that has data/contacts.vcf below
    // it, with at least one readable object in it.
    ObjectList fromName(Parse_MIME_FromFileName("data/contacts.vcf"));
    EXPECT_NE(fromName, nullptr);
}

// The text is 13 + 157 + 11 = 181 bytes long, which makes 0, 64 and 128 the multiples of 64 inside
// it. Only the first two positions are pinned exactly; the others must just be multiples.
TEST(ReadProgress, ReportedEvery64BytesOrEveryByteOfShortText) {
    std::string text = Card("NOTE:" + std::string(150, 'x') + "\r\n");
    ProgressCalls().clear();
    EXPECT_NE(Parse(text), nullptr);
    ASSERT_FALSE(ProgressCalls().empty());
    for (const ProgressCall& call : ProgressCalls()) {
        EXPECT_EQ(call.length, text.size());
        EXPECT_EQ(call.position % 64, 0u);
    }
    EXPECT_EQ(ProgressCalls()[0].position, 0u);
    EXPECT_EQ(ProgressCalls()[1].position, 64u);

    // At 22 bytes this text is reported byte by byte, so the first 22 calls carry positions 0 to
    // 21. Further calls after those are allowed.
    std::string shortText = "BEGIN:VCARD\nEND:VCARD\n";
    ProgressCalls().clear();
    EXPECT_NE(Parse(shortText), nullptr);
    ASSERT_GE(ProgressCalls().size(), shortText.size());
    for (size_t i = 0; i < shortText.size(); ++i)
        EXPECT_EQ(ProgressCalls()[i].position, i);

    FILE* file = std::tmpfile();
    std::fputs(shortText.c_str(), file);
    std::rewind(file);
    ProgressCalls().clear();
    ObjectList list(Parse_MIME_FromFile(file));
    std::fclose(file);
    ASSERT_GE(ProgressCalls().size(), shortText.size());
    // For a file the position stays 0 even at the sixth call, and the length is the ULONG_MAX that
    // Parse_MIME_FromFile hands to initLex, so a progress display can't work out a percentage from
    // them.
    EXPECT_EQ(ProgressCalls()[5].position, 0u);
    EXPECT_EQ(ProgressCalls()[5].length, ULONG_MAX);
}

// There is no time limit in the test itself: work that grew with the square of the input would
// show as a very long run. The sizes also rule out handling that nests one level deeper per event
// and runs out of stack.
TEST(ReadLarge, FlatFileOfManyEventsParsesCompletely) {
    constexpr int kEvents = 100000;
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int i = 0; i < kEvents; ++i) {
        text += "BEGIN:VEVENT\r\nDTSTART:19990101T100000Z\r\nSUMMARY:Event " + std::to_string(i) +
                "\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    ObjectList list = Parse(text);
    ASSERT_NE(list, nullptr);
    // The extra one is the VERSION property beside the events.
    EXPECT_EQ(getPropCount(list.get()), kEvents + 1);
    // A long line of values stays linear too.
    std::string categories = "CATEGORIES:a";
    for (int i = 0; i < 200000; ++i)
        categories += ";b";
    ObjectList card = Parse(Card(categories + "\r\n"));
    ASSERT_NE(card, nullptr);
    // One "a" and 200000 times ";b" make 1 + 2 * 200000 = 400001 characters.
    EXPECT_EQ(uStrLen(vObjectUStringZValue(isAPropertyOf(card.get(), "CATEGORIES"))), 400001);
}

// Calls the lexer and parser without ParseAndTake, so nobody takes the result or frees the buffers
// in between. The second initLex and the final Parse must cope with that leftover state.
TEST(ReadDirect, InitLexAndMimeParse) {
    const std::string text = Card("FN:x\r\n");
    initLex(text.data(), text.size(), nullptr);
    EXPECT_EQ(mime_parse(), 0);
    // A colon is passed over after a complete card, but alone it gives no object, and the status
    // is 1.
    initLex(":", 1, nullptr);
    EXPECT_EQ(mime_parse(), 1);
    // What a direct run leaves behind is freed by the next parse.
    EXPECT_NE(Parse(text), nullptr);
}

}  // namespace
}  // namespace tide::vobject::testing
