/*
 * Compiles resource source text into a binary module built from 16-bit words, low byte first. The
 * lexer cuts the text into tokens, and the parser, holding one token of look-ahead, descends
 * through items, fields and nested records and returns each as bytes. The compiler collects these
 * records over one or more sources, refuses duplicates, and finally writes them sorted behind a
 * short module header. An error at any depth is thrown as a ResourceCompileError and ends the
 * parse.
 */
#include "platform/resources/compiler/resourcecompiler.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

// Four words: this size, the record's type, its total length with the header, and its number.
// WithHeader and Module both write this layout and must stay in step.
constexpr size_t kHeaderSize = 8;

// `text` holds a word, the spelling of a number, or a quoted text with its escapes resolved;
// `line` is where the token starts.
struct Token {
    enum Kind { kWord, kNumber, kText, kOpen, kClose, kEnd } kind = kEnd;
    std::string text;
    long long number = 0;
    int line = 0;
};

class Lexer {
  public:
    // Only a view of `text` is kept, so the caller's characters must outlive the lexer.
    Lexer(std::string_view text, std::string fileName) : text_(text), file_(std::move(fileName)) {}

    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        // The token is still kEnd by default, and asking again at the end gives kEnd again.
        if (pos_ >= text_.size())
            return t;
        char c = text_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            t.kind = c == '{' ? Token::kOpen : Token::kClose;
            return t;
        }
        if (c == '"')
            return Quoted(t);
        size_t start = pos_;
        // Blanks, comments, braces and quotes were dealt with above, so at least one character is
        // taken and text[0] below exists. A quote also ends the word: `string 5"Open"` needs no
        // blank before the text.
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) &&
               text_[pos_] != '{' && text_[pos_] != '}' && text_[pos_] != '"' && text_[pos_] != '#')
            ++pos_;
        t.text = std::string(text_.substr(start, pos_ - start));
        if (std::isdigit(static_cast<unsigned char>(t.text[0])) || t.text[0] == '-') {
            size_t used = 0;
            try {
                // Base 0 reads the prefix too: 0x10 is 16 and 010 is octal, so 8. For 12ab `used`
                // is 2 against a size of 4, which is refused below.
                t.number = std::stoll(t.text, &used, 0);
            } catch (const std::exception&) {
                // A lone '-' or a value beyond long long throws; 0 can't equal the size of a
                // non-empty text, so both end as a bad number.
                used = 0;
            }
            if (used != t.text.size())
                Fail(t.line, "bad number '" + t.text + "'");
            t.kind = Token::kNumber;
        } else {
            t.kind = Token::kWord;
        }
        return t;
    }

    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw ResourceCompileError(file_ + ":" + std::to_string(line) + ": " + message);
    }

  private:
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '#') {
                // Stops in front of the line end, so that the loop's first branch counts the line.
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    // Works on a copy of the token that already carries its starting line, so errors point at the
    // opening quote.
    Token Quoted(Token t) {
        ++pos_;
        t.kind = Token::kText;
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                Fail(t.line, "unterminated text");
            char c = text_[pos_++];
            if (c == '"')
                break;
            if (c == '\\') {
                if (pos_ >= text_.size())
                    Fail(t.line, "unterminated text");
                char e = text_[pos_++];
                t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                t.text += c;
            }
        }
        // Texts are written with a zero byte as their end, so one inside would look like an early
        // end.
        if (t.text.find('\0') != std::string::npos)
            Fail(t.line, "zero byte in text");
        return t;
    }

    std::string_view text_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
};

class Bytes {
  public:
    // Writes the low 16 bits and drops the rest, so callers check the range first. 0x1234 becomes
    // 34 12.
    void Word(uint32_t v) {
        data.push_back(static_cast<uint8_t>(v & 0xff));
        data.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    }
    // The high word goes first, though each word is low byte first: 0x00012345 becomes 01 00 45
    // 23.
    void Size32(uint32_t v) {
        Word(v >> 16);
        Word(v & 0xffff);
    }
    // Pads after the final zero to an even length: "ab" takes 3 bytes plus one of padding, "abc"
    // exactly 4.
    void String(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
        if ((s.size() + 1) % 2 != 0)
            data.push_back(0);
    }
    void Append(const std::vector<uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
    }
    std::vector<uint8_t> data;
};

// Recursive descent over `tok_`, the next token not yet used. Each reading method starts with its
// first token there and leaves the one after its construct.
class Parser {
  public:
    Parser(std::string_view text, std::string fileName, std::filesystem::path folder)
        : lex_(text, std::move(fileName)), folder_(std::move(folder)) {
        Take();
    }

    // Top-level items: calls `add` with (type, number, data).
    template <class Add>
    void Items(Add add) {
        while (tok_.kind != Token::kEnd) {
            std::string what = Word();
            if (what == "string") {
                uint16_t number = Number16();
                // Read in a statement of its own, here and in the branches below: each read takes
                // a token, and C++ does not fix the order in which arguments are evaluated.
                Bytes b;
                b.String(Text());
                add(uint16_t{1}, number, b.data);
            } else if (what == "image") {
                uint16_t number = Number16();
                add(uint16_t{2}, number, ReadFile(Text()));
            } else if (what == "message") {
                uint16_t number = Number16();
                Bytes b;
                // `message 7 2 "Hi"` gives the data 02 00 'H' 'i' 00 00; the 7 goes into the
                // record's header.
                b.Word(Number16());
                b.String(Text());
                add(uint16_t{4}, number, b.data);
            } else if (what == "menu") {
                uint16_t number = Number16();
                add(uint16_t{3}, number, Menu());
            } else if (what == "record") {
                uint16_t type = Number16();
                uint16_t number = Number16();
                add(type, number, Fields());
            } else {
                Fail("unknown item '" + what + "'");
            }
        }
    }

    // `{ field* }`
    std::vector<uint8_t> Fields() {
        Expect(Token::kOpen, "'{'");
        Bytes b;
        // An unclosed brace can't loop forever: at the end of the text Word() fails, as kEnd is no
        // keyword.
        while (tok_.kind != Token::kClose) {
            std::string what = Word();
            if (what == "word") {
                b.Word(Number16());
            } else if (what == "size") {
                b.Size32(Number32());
            } else if (what == "string") {
                b.String(Text());
            } else if (what == "strings") {
                auto list = TextList();
                // The cast loses nothing, since TextList refuses more than 65535 entries.
                b.Word(static_cast<uint32_t>(list.size()));
                for (const auto& s : list)
                    b.String(s);
            } else if (what == "child") {
                b.Append(Child());
            } else if (what == "control") {
                // Appended without a record header, unlike a child; the block starts directly with
                // its word of flags.
                b.Append(Common());
            } else {
                Fail("unknown field '" + what + "'");
            }
        }
        Take();
        return b.data;
    }

    bool AtEnd() const { return tok_.kind == Token::kEnd; }

  private:
    // The common part of a control record; fields in bit order.
    std::vector<uint8_t> Common() {
        // The three tables give each keyword its bit in the flags word; bits 6, 8 and 9 belong to
        // the fields handled by name below. No bit may be used twice, or put would take two
        // different fields for one given twice.
        static const std::map<std::string, int> kSizes = {{"minwidth", 0},  {"maxwidth", 1},
                                                          {"prefwidth", 2}, {"minheight", 3},
                                                          {"maxheight", 4}, {"prefheight", 5}};
        static const std::map<std::string, int> kLists = {
            {"createwith", 10}, {"enabledwhentrue", 11}, {"enabledwhenfalse", 12}};
        static const std::map<std::string, int> kFlags = {
            {"hidden", 7}, {"disabled", 13}, {"helproot", 14}, {"helpname", 15}};
        Expect(Token::kOpen, "'{'");
        // Keyed by bit, so that the fields come out in bit order whatever their order in the
        // source.
        std::map<int, std::vector<uint8_t>> fields;
        auto put = [&](int bit, std::vector<uint8_t> bytes) {
            // emplace leaves an existing entry alone and reports false, which is how a repeated
            // field is noticed.
            if (!fields.emplace(bit, std::move(bytes)).second)
                Fail("field given twice");
        };
        while (tok_.kind != Token::kClose) {
            std::string what = Word();
            Bytes b;
            if (auto s = kSizes.find(what); s != kSizes.end()) {
                b.Size32(Number32());
                put(s->second, b.data);
            } else if (auto l = kLists.find(what); l != kLists.end()) {
                auto list = TextList();
                b.Word(static_cast<uint32_t>(list.size()));
                for (const auto& t : list)
                    b.String(t);
                put(l->second, b.data);
            } else if (auto f = kFlags.find(what); f != kFlags.end()) {
                // A flag that is given carries the word 1; one left out has neither bit nor bytes.
                b.Word(1);
                put(f->second, b.data);
            } else if (what == "value") {
                b.Word(Number16());
                put(6, b.data);
            } else if (what == "name") {
                b.String(Text());
                put(8, b.data);
            } else if (what == "child") {
                put(9, Child());
            } else {
                Fail("unknown control field '" + what + "'");
            }
        }
        Take();
        Bytes out;
        // `{ name "ok" minwidth 5 }` sets bits 8 and 0, so the flags are 0x0101. The bytes are 01
        // 01, then 00 00 05 00 for the width, then 'o' 'k' 00 00.
        uint32_t flags = 0;
        for (const auto& [bit, bytes] : fields)
            flags |= 1u << bit;
        out.Word(flags);
        for (const auto& [bit, bytes] : fields)
            out.Append(bytes);
        return out.data;
    }

    // `TYPE { field* }`: a nested record with its header (number 0).
    std::vector<uint8_t> Child() {
        uint16_t type = Number16();
        return WithHeader(type, 0, Fields());
    }

    // Returns the entry count and then the entries: id, flags, text and, for a submenu, its nested
    // menu record.
    std::vector<uint8_t> Menu() {
        Expect(Token::kOpen, "'{'");
        // Entries are gathered apart because their count stands before them and is known only at
        // the closing brace.
        Bytes items;
        uint32_t count = 0;
        while (tok_.kind != Token::kClose) {
            std::string what = Word();
            // Counts this level only; the entries of a submenu are counted in its own record.
            ++count;
            if (what == "separator") {
                // A separator has id 0, flag 1 and an empty text, which with its padding makes 00
                // 00 01 00 00 00.
                items.Word(0);
                items.Word(1);
                items.String("");
                continue;
            }
            if (what != "item" && what != "submenu")
                Fail("unknown menu entry '" + what + "'");
            uint16_t id = Number16();
            std::string text = Text();
            uint32_t flags = 0;
            // The marks may come in either order, and a repeated one changes nothing. `item 5
            // "Save" checked disabled` gives flags 6. The first other token is left for the next
            // entry.
            while (tok_.kind == Token::kWord &&
                   (tok_.text == "disabled" || tok_.text == "checked")) {
                flags |= Word() == "disabled" ? 2 : 4;
            }
            if (what == "submenu")
                flags |= 8;
            items.Word(id);
            items.Word(flags);
            items.String(text);
            // Flag 8, set above, tells that this record follows the entry's text. Its header
            // limits each nested menu to 65535 bytes as well.
            if (what == "submenu")
                items.Append(WithHeader(3, 0, Menu()));
        }
        Take();
        if (count > 0xffff)
            Fail("too many menu entries");
        Bytes out;
        out.Word(count);
        out.Append(items.data);
        return out.data;
    }

    std::vector<uint8_t> ReadFile(const std::string& name) {
        // A relative name is looked up from the source's folder; an absolute one replaces that
        // folder, as std::filesystem joins paths.
        std::ifstream in(folder_ / name, std::ios::binary);
        if (!in)
            Fail("cannot read '" + name + "'");
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }

    std::vector<std::string> TextList() {
        Expect(Token::kOpen, "'{'");
        std::vector<std::string> list;
        while (tok_.kind != Token::kClose)
            list.push_back(Text());
        Take();
        // The count is stored in one word, so a longer list could not be described.
        if (list.size() > 0xffff)
            Fail("too many strings");
        return list;
    }

  public:
    // The length includes the header, so `data` may have at most 65527 bytes. Four bytes of data
    // give a total of 12. Public because AddSource calls it too.
    std::vector<uint8_t> WithHeader(uint16_t type, uint16_t number,
                                    const std::vector<uint8_t>& data) {
        size_t total = kHeaderSize + data.size();
        if (total > 0xffff)
            Fail("record longer than 65535 bytes");
        Bytes b;
        b.Word(kHeaderSize);
        b.Word(type);
        b.Word(static_cast<uint32_t>(total));
        b.Word(number);
        b.Append(data);
        return b.data;
    }

    [[noreturn]] void Fail(const std::string& message) const { lex_.Fail(tok_.line, message); }

  private:
    void Take() { tok_ = lex_.Next(); }
    void Expect(Token::Kind kind, const char* what) {
        if (tok_.kind != kind)
            Fail(std::string("expected ") + what);
        Take();
    }
    std::string Word() {
        if (tok_.kind != Token::kWord)
            Fail("expected a keyword");
        // Copied before Take(), which overwrites `tok_`.
        std::string w = tok_.text;
        Take();
        return w;
    }
    std::string Text() {
        if (tok_.kind != Token::kText)
            Fail("expected a quoted text");
        std::string t = tok_.text;
        Take();
        return t;
    }
    long long Number(long long max) {
        if (tok_.kind != Token::kNumber)
            Fail("expected a number");
        long long n = tok_.number;
        // Checked before Take(), so that an error names the number's own line. The limit also
        // makes the narrowing casts below exact; negative numbers pass the lexer and are refused
        // here.
        if (n < 0 || n > max)
            Fail("number out of range");
        Take();
        return n;
    }
    uint16_t Number16() { return static_cast<uint16_t>(Number(0xffff)); }
    uint32_t Number32() { return static_cast<uint32_t>(Number(0xffffffffLL)); }

    Lexer lex_;
    std::filesystem::path folder_;
    Token tok_;
};

}  // namespace

// May be called repeatedly, each call adding to the same records. When an item fails, those before
// it have already been kept.
void ResourceCompiler::AddSource(std::string_view text, const std::string& fileName,
                                 const std::filesystem::path& folder) {
    Parser parser(text, fileName, folder);
    parser.Items([&](uint16_t type, uint16_t number, std::vector<uint8_t> data) {
        // Compares with the records of earlier sources too. Type and number together form the key,
        // so a string 5 and a menu 5 can stand side by side.
        for (const auto& r : records_) {
            if (r.type == type && r.number == number)
                parser.Fail("resource " + std::to_string(type) + "/" + std::to_string(number) +
                            " defined twice");
        }
        // The result is dropped; an overlong record fails here, while the parser can still name a
        // file and line. Module relies on this when it narrows the length to a word.
        parser.WithHeader(type, number, data);  // checks the length
        records_.push_back({type, number, std::move(data)});
    });
}

void ResourceCompiler::AddFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ResourceCompileError(path.string() + ": cannot read");
    // The extra parentheses are needed: without them this line would declare a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AddSource(text, path.string(), path.parent_path());
}

// Leaves the records as they are, so more sources may be added afterwards and the module made
// again.
std::vector<uint8_t> ResourceCompiler::Module() const {
    if (records_.size() > 0xffff)
        throw ResourceCompileError("more than 65535 resources");
    std::vector<uint8_t> out = {'T', 'R', 'M', '1'};
    auto word = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xff));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    };
    word(static_cast<uint32_t>(records_.size()));
    word(0);
    // Sorting pointers avoids moving the data. No two records share type and number, so the order
    // is fully determined and doesn't depend on the order of the sources.
    std::vector<const Record*> sorted;
    for (const auto& r : records_)
        sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const Record* a, const Record* b) {
        return std::pair(a->type, a->number) < std::pair(b->type, b->number);
    });
    for (const Record* r : sorted) {
        word(kHeaderSize);
        word(r->type);
        word(static_cast<uint32_t>(kHeaderSize + r->data.size()));
        word(r->number);
        out.insert(out.end(), r->data.begin(), r->data.end());
    }
    return out;
}

// Compiles bare fields, without a record header: `word 5` gives 05 00.
std::vector<uint8_t> ResourceCompiler::CompileFields(std::string_view text) {
    // Fields expects its braces, so they are added here. The string is named because the parser
    // only views it.
    std::string braced = "{" + std::string(text) + "}";
    // No folder is needed, as no field reads a file.
    Parser parser(braced, "<fields>", {});
    auto bytes = parser.Fields();
    // A closing brace inside `text` ends the fields early; what remains after it is refused here
    // rather than ignored.
    if (!parser.AtEnd())
        parser.Fail("text after the fields");
    return bytes;
}
