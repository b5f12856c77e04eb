// The conduit's lines in the sync log and the message texts they are made of. Texts come from
// the conduit's resource module tc505 by number; each carries at most one placeholder.
//
//   LogEntry(ConduitMessage(kMsgChangedOnBoth, "$(TITLE)", title), kLogPlainText);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Activity codes of the sync log.
inline constexpr int32_t kLogRunStarted = 19;
inline constexpr int32_t kLogRunEnded = 20;
inline constexpr int32_t kLogRunFailed = 21;
inline constexpr int32_t kLogPlainText = -1;

// Message numbers.
inline constexpr uint16_t kMsgServerUnreachable = 1000;
inline constexpr uint16_t kMsgSyncError = 1001;          // $(ARG1)
inline constexpr uint16_t kMsgDeletedOnHandheld = 1100;  // $(TITLE)
inline constexpr uint16_t kMsgDeletedOnPc = 1101;        // $(TITLE)
inline constexpr uint16_t kMsgChangedOnBoth = 1102;      // $(TITLE)
inline constexpr uint16_t kMsgWrongVersion = 1103;
inline constexpr uint16_t kMsgNotConfigured = 1104;

// One line through HSLOG20.AddEntry (text in the handheld's 8-bit encoding). The first line
// in the life of the library with a code other than 19 and 20 is preceded by the plain line
// "Tidelink -- ".
void LogEntry(std::string_view text, int32_t activity);

// Message `id` of the resource module, 8-bit (encoding 1), with the first `placeholder`
// replaced by `value`.
std::string ConduitMessage(uint16_t id, std::string_view placeholder = {},
                           std::string_view value = {});
