// TwTextObjectParser: the tokenizer of the text object format, a line-oriented 8-bit text of
// "Key;Param=Value,...:Value;Value,..." lines. It cuts the bytes into keys, parameters and
// values, resolving backslash escapes and CR LF folds, and hands every value to a receiver
// with its line's key and parameters. It assumes no character set.
//
// Input comes in chunks of any size; the last two bytes of a chunk are held back for the
// look-ahead of folds and escapes. A value still open when the input ends is dropped.
//
//   TwTextObjectParser parser(receiver);
//   parser.Parse(bytes, length);      // as often as there are chunks
//   parser.Parse();                   // the end of the input
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/memorystream.h"

struct TwTextObjectParameter {
    std::string name;
    std::vector<std::string> values;
};
using TwTextObjectParameters = std::vector<TwTextObjectParameter>;

class TwTextObjectReceiver {
  public:
    // One value of a line. `endsItem` is true when the value was ended by "," or LF, false
    // when by ";". The key and parameters are the same for all values of a line.
    virtual void AddParsedObject(const std::string& key, const TwTextObjectParameters& parameters,
                                 std::string_view value, bool endsItem) = 0;

  protected:
    ~TwTextObjectReceiver() = default;
};

class TwTextObjectParser {
  public:
    // Only the first this many bytes of a token are kept.
    static constexpr size_t kMaxTokenLength = 65535;
    // Parameters of one line, and values of one parameter, beyond these are dropped.
    static constexpr size_t kMaxParameters = 65535;

    explicit TwTextObjectParser(TwTextObjectReceiver& receiver);
    TwTextObjectParser(const TwTextObjectParser&) = delete;
    TwTextObjectParser& operator=(const TwTextObjectParser&) = delete;

    // Tokenizes one chunk; with `last` the input ends after it. 0, or the token store's
    // status when it failed to take a token's bytes.
    int Parse(const uint8_t* bytes, size_t length, bool last);
    int Parse(const uint8_t* bytes, size_t length) { return Parse(bytes, length, false); }
    int Parse() { return Parse(nullptr, 0, true); }

  private:
    enum State : uint8_t { kKey = 0, kParameterName = 1, kParameterValue = 2, kValue = 3 };

    void Add(char c);
    // The token gathered so far; the store is rewound.
    std::string TakeToken();
    // Handles one byte at `i` of `bytes`; returns how many bytes it used.
    size_t Step(std::string_view bytes, size_t i);

    TwTextObjectReceiver& receiver_;
    State state_ = kKey;
    bool skipBlanks_ = false;
    char buffer_[8096];
    size_t buffered_ = 0;
    size_t tokenLength_ = 0;
    MemoryStream spill_{512, 64};
    int error_ = 0;
    std::string key_;
    TwTextObjectParameters parameters_;
    std::string carry_;
};
