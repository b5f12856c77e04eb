// The tree, the string table and the canonical property table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/vobject/tests/test_support.h"
#include "exchange/vobject/vobject.h"

namespace tide::vobject::testing {
namespace {

TEST(VObjectNames, CanonicalSpellings) {
    struct Row {
        const char* name;
        const char* given;
        const char* canonical;
    };
    const Row rows[] = {
        {"table spelling", "dtstart", "DTSTART"},       {"unknown kept", "X-FOO", "X-FOO"},
        {"unknown case kept", "x-Foo", "x-Foo"},        {"content id", "cid", "CONTENT-ID"},
        {"quoted printable", "qp", "QUOTED-PRINTABLE"}, {"mixed case row", "grouping", "Grouping"},
        {"blank inside", "ext add", "EXT ADD"},
    };
    for (const Row& row : rows) {
        // Each lookup takes one use of an interned string, and the unUseStr at the end of the row
        // gives it back.
        const char* s = lookupProp_(row.given);
        EXPECT_STREQ(s, row.canonical) << row.name;
        unUseStr(s);
    }
}

TEST(VObjectNames, FieldCursorFollowsLookupProp) {
    // lookupProp also sets the global `fieldedProp`: to a null-ended array of field names when the
    // property has fields, or to null when it has none. ADR has seven, so index 6 is the last name
    // and index 7 the end. The cursor has to be used before the next lookupProp replaces it.
    const char* adr = lookupProp("adr");
    ASSERT_NE(fieldedProp, nullptr);
    EXPECT_STREQ(fieldedProp[0], "BOX");
    EXPECT_STREQ(fieldedProp[6], "C");
    EXPECT_EQ(fieldedProp[7], nullptr);
    const char* summary = lookupProp_("SUMMARY");  // leaves the cursor alone
    EXPECT_STREQ(fieldedProp[0], "BOX");
    const char* n = lookupProp("TEL");
    EXPECT_EQ(fieldedProp, nullptr);
    unUseStr(adr);
    unUseStr(summary);
    unUseStr(n);
}

TEST(VObjectStrings, InterningFollowsBuckets) {
    const char* a = lookupStr("zq");
    const char* b = lookupStr("zq");
    EXPECT_EQ(a, b);
    // One-byte spellings weigh nothing (byte x 0), so both cases share a bucket and an entry.
    const char* lower = lookupStr("q");
    const char* upper = lookupStr("Q");
    EXPECT_EQ(lower, upper);
    // "zQ" lands in another bucket than "zq", so it is interned on its own.
    const char* other = lookupStr("zQ");
    EXPECT_NE(other, a);
    EXPECT_STREQ(other, "zQ");
    unUseStr("zq");  // not the interned text: holds no use, changes nothing
    EXPECT_EQ(lookupStr("zq"), a);
    // This gives back the use taken by the lookup just above. "zq" was looked up three times, so
    // the loop releases the other two through `a` and `b`; the entry shared by "q" and "Q" has two
    // uses, released through `lower` and `upper`.
    unUseStr(a);
    for (const char* s : {a, b, lower, upper, other})
        unUseStr(s);
    // Every use released: the spelling is interned afresh.
    const char* again = lookupStr("Q");
    // The old entry was made for "q" and would have answered with that spelling, so "Q" shows that
    // it went away with its last use.
    EXPECT_STREQ(again, "Q");
    unUseStr(again);
}

TEST(VObjectStrings, SixteenBitCopies) {
    const char text[] = "a\nb\rc\xe9";
    int bytes = 0;
    char16_t* u = fakeUnicode(text, &bytes);
    ASSERT_NE(u, nullptr);
    // The byte count includes the closing zero and uStrLen does not: six characters and the zero
    // make seven units of two bytes, 14 in all.
    EXPECT_EQ(bytes, 7 * 2);
    EXPECT_EQ(uStrLen(u), 6);
    // LF becomes the line separator U+2028 and CR the paragraph separator U+2029, while other
    // bytes are widened as they are, 0xE9 to U+00E9. fakeCString turns the separators back, which
    // is why the copy below equals `text`.
    EXPECT_EQ(u[1], u'\u2028');
    EXPECT_EQ(u[3], u'\u2029');
    EXPECT_EQ(u[5], u'\u00e9');
    char* back = fakeCString(u);
    EXPECT_STREQ(back, text);
    std::free(back);
    std::free(u);
}

TEST(VObjectTree, PropertiesKeepInsertionOrder) {
    Object o(newVObject("VEVENT"));
    for (const char* name : {"DTSTART", "SUMMARY", "UID"})
        addProp(o.get(), name);
    EXPECT_EQ(getPropCount(o.get()), 3);
    std::string order;
    VObjectIterator i;
    initPropIterator(&i, o.get());
    while (moreIteration(&i))
        order += std::string(vObjectName(nextVObject(&i))) + " ";
    EXPECT_EQ(order, "DTSTART SUMMARY UID ");
    // A finished iterator keeps giving null and does not start over.
    EXPECT_EQ(nextVObject(&i), nullptr);
    ASSERT_NE(isAPropertyOf(o.get(), "summary"), nullptr);
    EXPECT_STREQ(vObjectName(isAPropertyOf(o.get(), "summary")), "SUMMARY");
    EXPECT_EQ(isAPropertyOf(o.get(), "LOCATION"), nullptr);
    // The chain iterator starts after the node it is given and ends with it.
    VObject* first = isAPropertyOf(o.get(), "DTSTART");
    // The properties form a ring, so starting from DTSTART gives SUMMARY, UID and then DTSTART.
    // Insertion order would need the last property, UID, as the start.
    initVObjectIterator(&i, first);
    EXPECT_STREQ(vObjectName(nextVObject(&i)), "SUMMARY");
    EXPECT_STREQ(vObjectName(nextVObject(&i)), "UID");
    EXPECT_EQ(nextVObject(&i), first);
    EXPECT_FALSE(moreIteration(&i));
}

TEST(VObjectTree, Values) {
    Object o(newVObject("X"));
    setVObjectStringZValue(o.get(), "one");
    setVObjectStringZValue(o.get(), "two");  // frees "one"
    EXPECT_EQ(vObjectValueType(o.get()), unsigned{VCVT_STRINGZ});
    EXPECT_STREQ(vObjectStringZValue(o.get()), "two");
    // Setting a number leaves the old string to the caller, so it is freed here while the pointer
    // can still be fetched. If the integer setter freed it as well, this would be a double free.
    std::free(const_cast<char*>(vObjectStringZValue(o.get())));
    setVObjectIntegerValue(o.get(), 7);
    EXPECT_EQ(vObjectIntegerValue(o.get()), 7u);
    VObject* p = addPropValue(o.get(), "NOTE", "hi\n");
    EXPECT_EQ(vObjectValueType(p), unsigned{VCVT_USTRINGZ});
    EXPECT_EQ(vObjectUStringZValue(p)[2], u'\u2028');
    char bytes[] = {1, 0, 2};
    // The bytes contain a zero, so the length can't be found from the data. It is kept as a child
    // property of the value, named by VCDataSizeProp, and read back below as 3.
    VObject* raw = addPropSizedValue(o.get(), "PHOTO", bytes, 3);
    bytes[0] = 9;  // the value is a copy
    EXPECT_EQ(static_cast<char*>(vObjectAnyValue(raw))[0], 1);
    VObject* size = isAPropertyOf(raw, VCDataSizeProp);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(vObjectValueType(size), unsigned{VCVT_ULONG});
    EXPECT_EQ(vObjectLongValue(size), 3u);
    VObject* nested = addProp(o.get(), "AGENT");
    setVObjectVObjectValue(nested, newVObject("VCARD"));  // released with its holder
}

TEST(VObjectTree, AddGroupBuildsGroupingChain) {
    Object o(newVObject("VCARD"));
    // The name is taken apart from its right end: "tel" becomes the property, in its canonical
    // spelling, and the groups hang below it from the nearest outwards, g2 under TEL and g1 under
    // g2. The returned node is the property itself, ready for a value.
    VObject* tel = addGroup(o.get(), "g1.g2.tel");
    EXPECT_STREQ(vObjectName(tel), "TEL");
    VObject* g2 = isAPropertyOf(tel, VCGroupingProp);
    ASSERT_NE(g2, nullptr);
    EXPECT_STREQ(vObjectStringZValue(g2), "g2");
    VObject* g1 = isAPropertyOf(g2, VCGroupingProp);
    ASSERT_NE(g1, nullptr);
    EXPECT_STREQ(vObjectStringZValue(g1), "g1");
    EXPECT_EQ(isAPropertyOf(g1, VCGroupingProp), nullptr);
    setVObjectUStringZValue_(tel, fakeUnicode("1", nullptr));
    // The writer has to turn the chain round, since the outermost group, g1, is the deepest node
    // but comes first in the text.
    EXPECT_EQ(Write(o.get()), "BEGIN:VCARD\r\ng1.g2.TEL:1\r\nEND:VCARD\r\n");
    EXPECT_STREQ(vObjectName(addGroup(o.get(), "note")), "NOTE");
}

TEST(VObjectTree, DeepGroupChainsAreFreedWithoutRecursion) {
    std::string name;
    for (int i = 0; i < 100000; ++i)
        name += "g.";
    name += "X";
    Object o(newVObject("VCARD"));
    addGroup(o.get(), name.c_str());
    // The count is 1 because the 100000 groups are nested below X, one level each, and not beside
    // it. The real check comes when `o` goes out of scope: a free that called itself for each
    // level could run out of stack.
    EXPECT_EQ(getPropCount(o.get()), 1);
}

TEST(VObjectTree, ListsAndNullArguments) {
    VObject* list = nullptr;
    // addList takes the address of the head so that the first call can replace the null.
    addList(&list, newVObject("VCARD"));
    addList(&list, newVObject("VCALENDAR"));
    EXPECT_STREQ(vObjectName(nextVObjectInList(list)), "VCALENDAR");
    EXPECT_EQ(nextVObjectInList(nextVObjectInList(list)), nullptr);
    cleanVObjects(list);
    // No expectation follows these calls; they pass by returning without a crash.
    cleanVObject(nullptr);
    cleanVObjects(nullptr);
    deleteVObject(nullptr);
    deleteStr(nullptr);
}

TEST(VObjectTree, DebugListing) {
    Object o(newVObject("VCARD"));
    VObject* note = addPropValue(o.get(), "NOTE", "a\nb");
    setVObjectStringZValue(addProp(note, "CHARSET"), "X");
    setVObjectIntegerValue(addProp(o.get(), "N1"), 5);
    VObject* agent = addProp(o.get(), "AGENT");
    VObject* inner = newVObject("VCARD");
    addPropValue(inner, "FN", "x");
    // An object held as a value is listed one level below its holder and before the holder's own
    // properties, so VCARD comes ahead of X in the expected text.
    setVObjectVObjectValue(agent, inner);
    setVObjectStringZValue(addProp(agent, "X"), "y");
    addProp(o.get(), "HOME");
    const char expected[] =
        "VCARD=[none]\n"
        "    NOTE=\"a\n"
        "            b\"\n"
        "        CHARSET=\"X\"\n"
        "    N1=5\n"
        "    AGENT=[vobject]\n"
        "        VCARD=[none]\n"
        "            FN=\"x\"\n"
        "        X=\"y\"\n"
        "    HOME=[none]\n";
    EXPECT_EQ(Dump(o.get()), expected);
    EXPECT_EQ(Dump(nullptr), "");
    char* data = nullptr;
    size_t size = 0;
    FILE* fp = open_memstream(&data, &size);
    // Dump never reaches this case, since its loop ends at once on null; printVObject itself
    // prints a marker line.
    printVObject(fp, nullptr);
    std::fclose(fp);
    EXPECT_STREQ(data, "[NULL]\n");
    std::free(data);
}

}  // namespace
}  // namespace tide::vobject::testing
