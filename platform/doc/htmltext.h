// The HTML text writer: outside text put into HTML with the characters HTML reserves replaced
// by entities, so a title or description can never add markup.
//
//   std::string html = "<B>";
//   HtmlWriteEscaped(html, "Tom & Jerry <3");   // "<B>Tom &amp; Jerry &lt;3"
#pragma once

#include <string>
#include <string_view>

void HtmlWriteEscaped(std::string& out, std::string_view text);
