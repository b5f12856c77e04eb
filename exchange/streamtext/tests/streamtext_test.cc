// Measuring a stream's end and reading it line by line without touching its status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/streamtext/streamtext.h"
#include "platform/base/memorystream.h"

namespace {

// Views the text's characters as bytes; size() is passed along, so the length does not depend on a
// terminating zero.
MemoryStream StreamOf(const std::string& text) {
    return MemoryStream(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(StreamEnd, FindsTheEndAndRestoresThePosition) {
    // The sizes 4095, 4096 and 4097 lie around the line reader's 4096-byte buffer; 0 and 1 are the
    // smallest streams, where size / 2 is 0.
    for (size_t size : {0u, 1u, 4095u, 4096u, 4097u, 100000u}) {
        MemoryStream s = StreamOf(std::string(size, 'x'));
        // For the larger sizes the middle differs from both start and end, so a measurement that
        // left the stream at either would show.
        s.Seek(size / 2);
        EXPECT_EQ(TwStreamEnd(s), size) << size;
        EXPECT_EQ(s.Position(), size / 2) << size;
        EXPECT_TRUE(s.IsOk());
    }
}

TEST(StreamLineReader, SplitsAtLineFeedsAndKeepsTheStatus) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty", "", {}},
        {"last line without LF", "a\nb", {"a", "b"}},
        {"CR stays", "a\r\n\r\nb\n", {"a\r", "\r", "b"}},
        {"empty lines", "\n\n", {"", ""}},
        {"across buffers", std::string(5000, 'y') + "\nz", {std::string(5000, 'y'), "z"}},
    };
    for (const Case& c : cases) {
        MemoryStream s = StreamOf(c.text);
        TwStreamLineReader reader(s);
        std::vector<std::string> got;
        std::string line;
        while (reader.ReadLine(line))
            got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.name;
        EXPECT_TRUE(s.IsOk()) << c.name;
        reader.Rewind();
        // Rewind makes the first line readable again; the empty text still has none.
        EXPECT_EQ(reader.ReadLine(line), !c.lines.empty()) << c.name;
    }
}

TEST(StreamLineReader, CutsOverlongLines) {
    // The reader keeps 65535 of the 200000 bytes and skips the other 134465 up to the LF, so the
    // second call starts at "next" and not in the rest of the cut line.
    MemoryStream s = StreamOf(std::string(200000, 'q') + "\nnext\n");
    TwStreamLineReader reader(s);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line.size(), TwStreamLineReader::kMaxLineLength);
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "next");
    // The LF after "next" ends that line and does not start an empty one.
    EXPECT_FALSE(reader.ReadLine(line));
}

}  // namespace
