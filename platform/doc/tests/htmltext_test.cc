/*
 * Runs a table of inputs through the escaper, covering plain text, markup, ampersands, both quotes
 * and non-ASCII bytes.
 */
#include "platform/doc/htmltext.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlText, EscapesWhatHtmlReserves) {
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    } rows[] = {{"plain", "Lunch at noon", "Lunch at noon"},
                {"markup", "<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
                {"ampersand", "A & B", "A &amp; B"},
                {"quotes", "\"a\" 'b'", "&quot;a&quot; &#39;b&#39;"},
                {"utf-8 stays", "Caf\xC3\xA9", "Caf\xC3\xA9"}};
    for (const Row& row : rows) {
        // The leading bracket shows that the writer appends and keeps what out already held.
        std::string out = "[";
        HtmlWriteEscaped(out, row.in);
        EXPECT_EQ(out, std::string("[") + row.out) << row.name;
    }
}

}  // namespace
