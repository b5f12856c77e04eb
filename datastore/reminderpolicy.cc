/*
 * Decides what the Action of a reminder may do before the alarm code uses it. TwCheckedReminder
 * tests mail first and sound second, and takes away a type bit or the action where a test fails.
 * The allow-list and the folders are read from the environment on each check, so nothing is cached
 * here.
 */
#include "datastore/reminderpolicy.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "datastore/filelocations.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kSound = 2;
constexpr uint16_t kMail = 4;

std::vector<std::string> Split(const char* text, char separator) {
    std::vector<std::string> parts;
    if (!text)
        return parts;
    // Blanks around a part are cut and empty parts dropped, so "a@x, ,b@x" gives two entries.
    std::stringstream in{std::string(text)};
    for (std::string part; std::getline(in, part, separator);) {
        while (!part.empty() && part.front() == ' ')
            part.erase(part.begin());
        while (!part.empty() && part.back() == ' ')
            part.pop_back();
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

std::string Lower(std::string text) {
    // Changes ASCII letters only, which leaves the bytes of other UTF-8 characters intact.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool TwIsAllowedMailRecipient(const ZepString& address) {
    if (address.IsEmpty())
        return true;  // the user's own address
    const std::string wanted = Lower(address.Trimmed().ToUtf8());
    for (const std::string& allowed : Split(std::getenv("TIDE_MAIL_ALLOW"), ','))
        if (Lower(allowed) == wanted)
            return true;
    return false;
}

bool TwIsAllowedSoundFile(const ZepString& path) {
    if (path.IsEmpty())
        return true;  // the default sound of the configuration folder
    std::error_code ec;
    // Resolves links and ".." first, so the folder test below judges where the path really leads.
    const fs::path file = fs::weakly_canonical(fs::path(path.ToUtf8()), ec);
    if (ec || !fs::is_regular_file(fs::symlink_status(file, ec)) || ec)
        return false;
    std::vector<std::string> folders = Split(std::getenv("TIDE_SOUND_FOLDERS"), ':');
    // Applies when the setting is missing and also when it holds nothing but separators or blanks.
    if (folders.empty() && !TwGetConfigDir().IsEmpty())
        folders.push_back(TwGetConfigDir().ToUtf8());
    for (const std::string& folder : folders) {
        const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
        if (ec)
            continue;
        // Compares whole path components, not characters: /a/sounds holds /a/sounds/x.wav but not
        // /a/sounds2/x.wav.
        const auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
        if (end == root.end())
            return true;
    }
    return false;
}

TwAlarmReminder TwCheckedReminder(uint16_t type, const ZepString& action) {
    TwAlarmReminder reminder;
    reminder.type = type;
    reminder.action = action;
    if ((type & kMail) && !TwIsAllowedMailRecipient(action)) {
        std::fprintf(stderr, "reminder e-mail to %s refused: not the own address or allowed\n",
                     action.ToUtf8().c_str());
        reminder.type = static_cast<uint16_t>(reminder.type & ~kMail);
    }
    // Must follow the mail test, as it looks at the mail bit that is left. Type 6 with an allowed
    // address becomes 4, mail without sound; with a refused address it becomes 2 with an empty
    // action, the default sound.
    if ((reminder.type & kSound) && !TwIsAllowedSoundFile(action)) {
        // One Action serves both: an address is never opened as a sound file.
        if (reminder.type & kMail)
            reminder.type = static_cast<uint16_t>(reminder.type & ~kSound);
        else
            reminder.action = ZepString();  // the default sound instead
    }
    return reminder;
}
