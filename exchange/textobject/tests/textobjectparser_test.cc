// The tokenizer of the text object format: keys, parameters, values, escapes, blanks, folds
// and line ends, the same whatever the chunks the input comes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/textobject/textobjectparser.h"

namespace {

// Notes every value as key, parameters, value and how it ended.
class Recorder : public TwTextObjectReceiver {
  public:
    // The notation is [key](name=value=value)[value] and then "." for a value that ends its item
    // or ";" for one ended by a semicolon. A parameter without values shows as its name alone,
    // such as (flag).
    void AddParsedObject(const std::string& key, const TwTextObjectParameters& parameters,
                         std::string_view value, bool endsItem) override {
        std::string line = "[" + key + "]";
        for (const TwTextObjectParameter& p : parameters) {
            line += "(" + p.name;
            for (const std::string& v : p.values)
                line += "=" + v;
            line += ")";
        }
        line += "[" + std::string(value) + "]" + (endsItem ? "." : ";");
        values.push_back(line);
    }
    std::vector<std::string> values;
};

// Feeds the text in pieces of the given size; std::min shortens the last one to what is left.
std::vector<std::string> Tokens(const std::string& text, size_t chunk) {
    Recorder recorder;
    TwTextObjectParser parser(recorder);
    for (size_t at = 0; at < text.size(); at += chunk)
        EXPECT_EQ(parser.Parse(reinterpret_cast<const uint8_t*>(text.data()) + at,
                               std::min(chunk, text.size() - at)),
                  0);
    // Parse holds back up to two bytes as look-ahead, so this closing call is needed to process
    // them; without it the final LF would not end the last value.
    EXPECT_EQ(parser.Parse(), 0);
    return recorder.values;
}

TEST(TextObjectParser, Tokens) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> values;
    } cases[] = {
        {"plain lines", "Begin:TimeZones\nUid:x\r\n", {"[Begin][TimeZones].", "[Uid][x]."}},
        {"parameters", "Begin;user=u1,u2;flag:Events\n", {"[Begin](user=u1=u2)(flag)[Events]."}},
        {"values by ; and ,", "K:a;b,c\n", {"[K][a];", "[K][b].", "[K][c]."}},
        {"blanks", "K:  Berlin \n", {"[K][Berlin ]."}},
        {"blanks after separators", "K: a; b,\tc\n", {"[K][a];", "[K][b].", "[K][c]."}},
        {"blanks at the start of a key stay", " K:v\n", {"[ K][v]."}},
        {"blanks after = stay", "K;p= v:x\n", {"[K](p= v)[x]."}},
        {"value escapes", "K:a\\,b\\;c\\\\d\\ne\\:f\n", {"[K][a,b;c\\d\ne\\:f]."}},
        {"parameter escapes", "K;p\\:q=v\\,w\\:x:y\n", {"[K](p:q=v,w:x)[y]."}},
        {"unknown escape stays", "K:a\\qb\n", {"[K][a\\qb]."}},
        {"fold", "K:ab\r\n cd\n", {"[K][abcd]."}},
        {"fold with a tab", "K:ab\r\n\tcd\n", {"[K][abcd]."}},
        {"LF and a blank is no fold", "K:ab\n cd:x\n", {"[K][ab].", "[ cd][x]."}},
        {"lone CR is a byte", "K:a\rb\n", {"[K][a\rb]."}},
        {"LF before the colon joins the key", "A\nB:v\n", {"[A\nB][v]."}},
        {"colon needs no escape in values", "URL:http://x\n", {"[URL][http://x]."}},
        {"last line without LF is dropped", "K:a\nL:b", {"[K][a]."}},
        {"empty values", "K:\n", {"[K][]."}},
        {"no key end", "nothing at all", {}},
    };
    // A chunk of size + 1 passes the whole text at once. Chunks of 1, 2 and 3 bytes split escapes
    // and the CR, LF and blank of a fold at different places, and the tokens must not change.
    for (const Case& c : cases)
        for (size_t chunk : {c.text.size() + 1, size_t{1}, size_t{2}, size_t{3}})
            EXPECT_EQ(Tokens(c.text, chunk), c.values) << c.name << ", chunks of " << chunk;
}

TEST(TextObjectParser, LongTokensKeepTheirFirstBytes) {
    // The first value is longer than a token may be, so its tail is dropped while the LF after it
    // is still seen. The second must come out whole, which shows that the length count and the
    // spilled bytes of the first were reset. Both runs also cross chunk borders.
    const std::string longValue(100000, 'v');
    const auto values = Tokens("K:" + longValue + "\nL:" + std::string(9000, 'w') + "\n", 8192);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "[K][" + longValue.substr(0, TwTextObjectParser::kMaxTokenLength) + "].");
    EXPECT_EQ(values[1], "[L][" + std::string(9000, 'w') + "].") << "spilled past the buffer";
}

}  // namespace
