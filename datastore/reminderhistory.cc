/*
 * Keeps one map for the whole process, from a server and calendar uid to the latest time handled
 * there. Noting a time adds a mark or moves it forward. The lookup returns a pointer into the map,
 * so a later note can change the time behind it and forgetting the marks leaves it dangling.
 */
#include "datastore/reminderhistory.h"

#include <map>
#include <utility>

namespace {

using Key = std::pair<std::u16string, std::u16string>;

std::map<Key, DateTime>& Marks() {
    static std::map<Key, DateTime> marks;
    return marks;
}

Key KeyOf(const ZepString& serverUid, const ZepString& calendarUid) {
    return {std::u16string(serverUid.View()), std::u16string(calendarUid.View())};
}

}  // namespace

void TwNoteRemindersHandled(const ZepString& serverUid, const ZepString& calendarUid,
                            const DateTime& upTo) {
    auto [it, added] = Marks().emplace(KeyOf(serverUid, calendarUid), upTo);
    if (!added && it->second.TotalSeconds() < upTo.TotalSeconds())
        it->second = upTo;
}

const DateTime* TwRemindersHandledUpTo(const ZepString& serverUid, const ZepString& calendarUid) {
    auto it = Marks().find(KeyOf(serverUid, calendarUid));
    return it == Marks().end() ? nullptr : &it->second;
}

void TwForgetRemindersHandled() {
    Marks().clear();
}
