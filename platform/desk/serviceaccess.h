// The host's remote service access: the desktop publishes its services on a loopback port
// (TWPORT, default 4242) to the processes of the same user. A peer proves that it is one by
// presenting the per-user token kept in a file that only the user can read (mode 0600, in the
// configuration folder): it resolves each service under the token-qualified name, so a peer
// without the token finds nothing published.
//
//   uint16_t port = DeskParsePort(std::getenv("TWPORT"));       // 4242 unless 1..65535
//   std::string token = DeskEnsureTokenFile(configDir / "twaccess.token", error);
//   bridge->Resolve(DeskQualifiedServiceName(token, "quendral.uvo.schedule.ScheduleManager"), uik);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr uint16_t kDeskDefaultServicePort = 4242;
inline constexpr char kDeskTokenFileName[] = "twaccess.token";

// The port of `text` when it is a decimal number 1..65535 (nothing else around it), else the
// default.
uint16_t DeskParsePort(const char* text);

// The token in the file at `path`, made (32 random bytes as 64 hex digits, mode 0600) when the
// file does not exist. Empty, with `error` set, when the file cannot be made or read, or when
// it is not a regular file of this user that only the user can read and write.
std::string DeskEnsureTokenFile(const std::filesystem::path& path, std::string& error);
// The token of an existing file, with the same checks; empty with `error` set otherwise.
std::string DeskReadTokenFile(const std::filesystem::path& path, std::string& error);

// The name under which `service` is published to peers that present `token`.
std::string DeskQualifiedServiceName(std::string_view token, std::string_view service);
