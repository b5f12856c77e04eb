// TwUrlArgumentList: the arguments of a component or command URL, the "name=value" pairs after
// "?" joined by "&", taken apart in order (duplicates kept) and put back together.
//
// Lookups find the LAST pair of a name, so a later duplicate wins; names compare exactly. Names
// and values are percent-decoded when parsed and encoded when the URL is rebuilt, through UTF-8,
// so any text survives a round trip.
//
//   TwUrlArgumentList args(u".component:tw/formular?type=event&uid=1");
//   ZepString uid;
//   args.GetValue(uid, u"uid", ZepString());   // "1"
//   args.SetValue(u"page", u"2");
//   ZepString url;
//   args.GetUrl(url);                            //
//   ".component:tw/formular?type=event&uid=1&page=2"
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/obj/zepstring.h"

class TwUrlArgumentList {
  public:
    TwUrlArgumentList() = default;
    explicit TwUrlArgumentList(const ZepString& url) { Parse(url); }

    // Replaces the whole contents with the parts of `url`.
    void Parse(const ZepString& url);
    // Index of the last pair named `name`, or -1.
    int32_t FindIndex(const ZepString& name) const;
    void GetValue(ZepString& out, const ZepString& name, const ZepString& defaultValue) const;
    // Changes the last pair named `name`, or appends a new pair.
    void SetValue(const ZepString& name, const ZepString& value);
    void GetUrl(ZepString& out) const;

    size_t Count() const { return pairs_.size(); }
    const ZepString& Name(size_t index) const { return pairs_[index].first; }
    const ZepString& Value(size_t index) const { return pairs_[index].second; }
    const ZepString& Main() const { return main_; }

  private:
    std::vector<std::pair<ZepString, ZepString>> pairs_;
    ZepString main_;
};
