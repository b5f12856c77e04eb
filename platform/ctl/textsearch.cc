/*
 * Compiles a pattern once into an RE2 object that both match methods reuse. If RE2 refuses it, the
 * pointer is reset to null, and the match methods answer false without calling RE2.
 */
#include "platform/ctl/textsearch.h"

#include <re2/re2.h>

namespace {

// Bound on the compiled program of one pattern; larger patterns are refused.
constexpr int64_t kMaxPatternMemory = 1 << 20;

}  // namespace

TextSearch::TextSearch(std::string_view pattern, bool ignoreCase) {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_case_sensitive(!ignoreCase);
    // Keeps RE2 from logging each refused pattern; the caller learns of it from IsValid.
    options.set_log_errors(false);
    options.set_max_mem(kMaxPatternMemory);
    re_ = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!re_->ok())
        re_.reset();
}

// Defined here because destroying the RE2 object needs its complete type, which the header only
// declares.
TextSearch::~TextSearch() = default;
TextSearch::TextSearch(TextSearch&&) noexcept = default;
TextSearch& TextSearch::operator=(TextSearch&&) noexcept = default;

bool TextSearch::IsValid() const {
    return re_ != nullptr;
}

bool TextSearch::FindAnywhere(std::string_view text) const {
    return re_ && RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

bool TextSearch::MatchesWhole(std::string_view text) const {
    return re_ && RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

std::string TextSearch::Quote(std::string_view text) {
    return RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
}
