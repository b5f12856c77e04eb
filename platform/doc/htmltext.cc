/*
 * Appends text byte by byte, replacing five reserved characters; UTF-8 sequences pass unchanged
 * because their bytes are all above 0x7F. Text already escaped is escaped again: "&amp;" becomes
 * "&amp;amp;".
 */
#include "platform/doc/htmltext.h"

void HtmlWriteEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}
