// Shrink streams the fixture encoder never writes: a partial clear and the code that is defined by
// its own use.
#include <gtest/gtest.h>

#include "setuploader/core/member_decoders.h"
#include "setuploader/tests/container_builder.h"
#include "setuploader/tests/temp_dir.h"

namespace kickoff {
namespace {

class VectorSink : public ByteSink {
  public:
    bool Write(const uint8_t* data, size_t size) override {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
};

// Packs 9-bit codes least significant bit first.
std::vector<uint8_t> Codes(std::initializer_list<unsigned> codes) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned c : codes) {
        acc |= c << bits;
        bits += 9;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        out.push_back(static_cast<uint8_t>(acc));
    return out;
}

std::optional<std::string> Decode(const std::vector<uint8_t>& stream, size_t size) {
    testing::TempDir dir;
    EXPECT_TRUE(testing::WriteAll(dir / "in", stream));
    File file = File::OpenRead(dir / "in");
    MemberInput in(file, 0, stream.size());
    VectorSink sink;
    MemberOutput out(sink, size);
    bool ok = Unshrink(in, out);
    out.Flush();
    if (!ok)
        return std::nullopt;
    return sink.bytes;
}

TEST(Unshrink, ControlCodesAndSelfReference) {
    struct Row {
        const char* name;
        std::vector<uint8_t> stream;
        size_t size;
        std::optional<std::string> expected;
    } rows[] = {
        // 257 = "ab", freed by the partial clear, then redefined as "bc".
        {"partial clear", Codes({'a', 'b', 256, 2, 'c', 257}), 5, "abcbc"},
        {"without clear", Codes({'a', 'b', 'c', 257}), 5, "abcab"},
        // 257 is used while it is being defined: the previous string plus its first byte.
        {"self reference", Codes({'a', 257}), 3, "aaa"},
        {"undefined code", Codes({'a', 300}), 3, std::nullopt},
        {"unknown control", Codes({'a', 256, 7}), 5, std::nullopt},
        {"control first", Codes({256, 1}), 1, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Decode(r.stream, r.size), r.expected) << r.name;
}

TEST(Unshrink, WidensCodes) {
    // After 256,1 the codes are 10 bits wide.
    std::vector<uint8_t> stream = Codes({'x', 256, 1});
    // Append 'y' as a 10-bit code at bit 27.
    uint64_t acc = 0;
    for (size_t i = 0; i < stream.size(); ++i)
        acc |= uint64_t{stream[i]} << (8 * i);
    acc |= uint64_t{'y'} << 27;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 5; ++i)
        bytes.push_back(static_cast<uint8_t>(acc >> (8 * i)));
    EXPECT_EQ(Decode(bytes, 2), "xy");
}

}  // namespace
}  // namespace kickoff
