/*
 * Takes a URL apart into a main part and a list of decoded pairs, and builds it again. Parse fills
 * both, lookups and SetValue work on the decoded pairs alone, and GetUrl encodes them onto a Url
 * made from the main part.
 */
#include "objectmodel/urlargumentlist.h"

#include <string>
#include <string_view>

#include "objectmodel/texttoken.h"
#include "platform/base/url.h"

namespace {

ZepString Decoded(std::string_view text) {
    return ZepString::FromUtf8(UrlDecode(text));
}

// The encoded form is plain ASCII.
std::u16string Encoded(const ZepString& text) {
    std::string ascii = UrlEncode(text.ToUtf8());
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

void TwUrlArgumentList::Parse(const ZepString& url) {
    pairs_.clear();
    Url parsed(url.ToUtf8());
    std::string params = parsed.Param();
    // The parameters are copied out first, since clearing them is what leaves the main part in
    // Text().
    parsed.SetParam("");
    main_ = ZepString::FromUtf8(parsed.Text());

    // The tokens between "&"s, taken in one pass (an empty text has none), so that a URL
    // with very many arguments costs time in proportion to its length.
    if (params.empty())
        return;
    pairs_.reserve(NarrowTokenCount(params, '&'));
    std::string_view rest = params;
    while (true) {
        const size_t end = rest.find('&');
        const std::string_view token = rest.substr(0, end);
        std::string name;
        std::string value;
        TwGetToken(token, name, 0, '=');
        TwGetToken(token, value, 1, '=');
        // Decoding follows the split, so an encoded "&" or "=" does not cut a pair. Each token
        // adds one: "a=1&" gives two, the second from the empty rest.
        pairs_.emplace_back(Decoded(name), Decoded(value));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
}

int32_t TwUrlArgumentList::FindIndex(const ZepString& name) const {
    // The test comes before the decrement, so index 0 is still visited and an empty list ends at
    // once.
    for (size_t i = pairs_.size(); i-- > 0;) {
        if (pairs_[i].first.Compare(name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void TwUrlArgumentList::GetValue(ZepString& out, const ZepString& name,
                                 const ZepString& defaultValue) const {
    int32_t index = FindIndex(name);
    // A pair with an empty value counts as found and does not give the default.
    out = index < 0 ? defaultValue : pairs_[static_cast<size_t>(index)].second;
}

void TwUrlArgumentList::SetValue(const ZepString& name, const ZepString& value) {
    int32_t index = FindIndex(name);
    if (index < 0) {
        pairs_.emplace_back(name, value);
    } else {
        pairs_[static_cast<size_t>(index)].second = value;
    }
}

void TwUrlArgumentList::GetUrl(ZepString& out) const {
    std::u16string args;
    for (const auto& [name, value] : pairs_) {
        // Each pair adds at least "=", so this is empty only before the first.
        if (!args.empty())
            args += u'&';
        args += Encoded(name);
        args += u'=';
        args += Encoded(value);
    }
    Url url(main_.ToUtf8());
    if (!args.empty())
        url.SetParam(ZepString(args).ToUtf8());
    out = ZepString::FromUtf8(url.Text());
}
