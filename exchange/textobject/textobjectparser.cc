/*
 * Splits the text into keys, parameters and values with a state machine that can stop between any
 * two calls of Parse. Parse puts the bytes kept from the last call before the new ones and lets
 * Step consume one to three at a time. Step collects bytes with Add and, at a separator, fetches
 * them with TakeToken and changes state. key_ and parameters_ last until the LF that ends the
 * line, so all values of a line are reported with the same ones.
 */
#include "exchange/textobject/textobjectparser.h"

#include <utility>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

TwTextObjectParser::TwTextObjectParser(TwTextObjectReceiver& receiver) : receiver_(receiver) {}

void TwTextObjectParser::Add(char c) {
    // Bytes beyond the limit are dropped here, while Step still sees the separators, so an
    // overlong token ends where it should.
    if (tokenLength_ >= kMaxTokenLength)
        return;
    ++tokenLength_;
    buffer_[buffered_++] = c;
    // Emptied as soon as it is full, so there is room for one more byte at every entry.
    if (buffered_ == sizeof buffer_) {
        spill_.Write(buffer_, buffered_);
        buffered_ = 0;
    }
}

std::string TwTextObjectParser::TakeToken() {
    std::string token;
    if (spill_.Size() > 0) {
        // The spill holds the earlier bytes of the token, so the rest of the buffer goes behind
        // them. The first failure is kept for Parse to return, and the status is reset below so
        // that it does not count against the next token.
        spill_.Write(buffer_, buffered_);
        if (!spill_.IsOk() && error_ == 0)
            error_ = static_cast<int>(spill_.Status());
        const auto& bytes = spill_.Bytes();
        token.assign(bytes.begin(), bytes.end());
        spill_.Clear();
        spill_.ResetStatus();
    } else {
        token.assign(buffer_, buffered_);
    }
    buffered_ = 0;
    tokenLength_ = 0;
    return token;
}

size_t TwTextObjectParser::Step(std::string_view bytes, size_t i) {
    char c = bytes[i];
    // A CR before LF is dropped; CR LF and one blank is a fold and goes entirely.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        if (i + 2 < bytes.size() && IsBlank(bytes[i + 2]))
            return 3;
        // Only the CR is consumed; the LF comes next and is handled by the current state.
        return 1;
    }
    if (skipBlanks_ && IsBlank(c))
        return 1;
    skipBlanks_ = false;

    // In a key the backslash is an ordinary byte. An unknown escape falls through, so both of its
    // bytes are kept; in a value that includes a backslash before a colon.
    if (state_ != kKey && c == '\\' && i + 1 < bytes.size()) {
        const char next = bytes[i + 1];
        const bool escapes =
            next == ';' || next == ',' || next == '\\' || (next == ':' && state_ != kValue);
        if (escapes || next == 'n' || next == 'N') {
            Add(escapes ? next : '\n');
            return 2;
        }
    }

    switch (state_) {
        case kKey:
            if (c == ';' || c == ':') {
                key_ = TakeToken();
                skipBlanks_ = true;
                state_ = c == ';' ? kParameterName : kValue;
            } else {
                Add(c);
            }
            break;
        case kParameterName:
        case kParameterValue: {
            const bool ends = c == ':' || c == ';' || (c == ',' && state_ == kParameterValue) ||
                              (c == '=' && state_ == kParameterName);
            if (!ends) {
                Add(c);
                break;
            }
            std::string token = TakeToken();
            if (state_ == kParameterName) {
                if (parameters_.size() < kMaxParameters)
                    parameters_.push_back({std::move(token), {}});
            } else if (!parameters_.empty() && parameters_.back().values.size() < kMaxParameters) {
                parameters_.back().values.push_back(std::move(token));
            }
            switch (c) {
                case ',':
                case '=':
                    state_ = kParameterValue;
                    break;
                case ':':
                    state_ = kValue;
                    break;
                default:
                    state_ = kParameterName;
                    break;
            }
            // Blanks are skipped after a comma, semicolon or colon but kept after an equals sign:
            // "p= v" has the value " v".
            skipBlanks_ = c != '=';
            break;
        }
        case kValue:
            if (c == '\n' || c == ';' || c == ',') {
                const std::string token = TakeToken();
                // K:a;b,c is reported as a with false, then b and c with true. After a semicolon
                // or comma the state stays kValue, so the next value gets the same key.
                receiver_.AddParsedObject(key_, parameters_, token, c != ';');
                if (c == '\n') {
                    key_.clear();
                    parameters_.clear();
                    state_ = kKey;
                } else {
                    skipBlanks_ = true;
                }
            } else {
                Add(c);
            }
            break;
    }
    return 1;
}

int TwTextObjectParser::Parse(const uint8_t* bytes, size_t length, bool last) {
    error_ = 0;
    std::string pending = std::move(carry_);
    carry_.clear();
    if (length > 0)
        pending.append(reinterpret_cast<const char*>(bytes), length);
    // Two bytes of look-ahead: a chunk that is not the last keeps them for the next call.
    const size_t stop = last ? pending.size() : (pending.size() > 2 ? pending.size() - 2 : 0);
    // Step consumes up to three bytes, so i can pass stop but not the end of pending, because Step
    // tests the length before it takes more than one.
    size_t i = 0;
    while (i < stop)
        i += Step(pending, i);
    // At most two bytes are left. For the chunk "K:ab" with CR LF, those two wait until the next
    // chunk shows whether a blank follows and makes them a fold.
    if (!last)
        carry_ = pending.substr(std::min(i, pending.size()));
    return error_;
}
