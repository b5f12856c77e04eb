// Url: a URL text split into its main part and its argument part, the text after the first
// "?". Setting an empty argument part drops the "?". Percent-encoding helpers and the 8-bit
// token count live here too, since URL code is their main user.
//
//   Url url(".component:tw/formular?uid=7&page=2");
//   url.Param();          // "uid=7&page=2"
//   url.SetParam("");
//   url.Text();           // ".component:tw/formular"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class Url {
  public:
    explicit Url(std::string_view text);

    const std::string& Main() const { return main_; }
    const std::string& Param() const { return param_; }
    void SetParam(std::string_view param) { param_ = param; }
    // Main part, and "?" with the argument part when that is not empty.
    std::string Text() const;

  private:
    std::string main_;
    std::string param_;
};

// Percent-encodes every byte but ASCII letters, digits and "-._~".
std::string UrlEncode(std::string_view text);
// Turns every "%" followed by two hex digits into its byte; anything else is kept as it is.
std::string UrlDecode(std::string_view text);

// Number of parts of `text` cut at `separator`: 0 for the empty text, else one more than the
// separators it holds.
size_t NarrowTokenCount(std::string_view text, char separator);
