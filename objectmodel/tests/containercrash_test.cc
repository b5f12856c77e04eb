// A writer killed at random moments: every change it was told had been kept is there after a
// reopen, and no object is torn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "objectmodel/storagecontainer.h"
#include "objectmodel/tests/containertestsupport.h"

namespace {

using namespace containertest;

// Every object the writer makes is consistent in itself: its title spells its count, and its
// priority is the count's last digit. A torn object would break one of them.
ZepString TitleFor(int32_t count) {
    return ZepString::FromUtf8("count " + std::to_string(count) + std::string(200, '.'));
}

bool Consistent(const Note& note) {
    return note.Title == TitleFor(note.Count) && note.Priority == note.Count % 10;
}

// The writer: inserts object "n<i>" and raises the count of an earlier object, forever,
// reporting each kept change as "<uid> <count>\n" on `report`.
[[noreturn]] void Writer(const std::string& path, int report) {
    // Opened here: a database connection must not cross a fork.
    auto file = std::make_shared<StorageFile>();
    int error = file->Open(path, kStorageReadWrite);
    auto storage =
        error == kStorageOk ? file->OpenStorage("Notes", kStorageReadWrite, error) : nullptr;
    if (!storage)
        ::_exit(2);
    TwStorageContainer container(std::move(storage), Note::StaticClass());
    int32_t next = 0;
    for (auto cursor = container.OpenCursor(nullptr); cursor->HasMore();)
        next = std::max(next, static_cast<Note*>(cursor->Next())->Count + 1);
    std::mt19937 random(static_cast<unsigned>(next));
    const auto tell = [report](const std::string& uid, int32_t count) {
        const std::string line = uid + " " + std::to_string(count) + "\n";
        if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ::_exit(3);
    };
    for (int32_t count = next;; ++count) {
        const std::string uid = "n" + std::to_string(count);
        auto values = Values(container, {{u"Uid", Text(ZepString::FromUtf8(uid))},
                                         {u"Title", Text(TitleFor(count))},
                                         {u"Priority", Int16(static_cast<int16_t>(count % 10))},
                                         {u"Count", Int32(count)}});
        if (!container.Insert(values))
            ::_exit(4);
        tell(uid, count);
        // Raise an earlier object to the current count.
        const std::string older = "n" + std::to_string(random() % (count + 1));
        TwContainerObject* object = container.FindByUid(ZepString::FromUtf8(older));
        if (!object)
            continue;
        auto change = Values(container, {{u"Title", Text(TitleFor(count))},
                                         {u"Priority", Int16(static_cast<int16_t>(count % 10))},
                                         {u"Count", Int32(count)}});
        if (!container.Update(ZepString(), object, change))
            ::_exit(5);
        tell(older, count);
    }
}

// Reads reports until `deadline`, keeping the highest count told per uid.
void Collect(int fd, std::chrono::steady_clock::time_point deadline, std::string& pending,
             std::map<std::string, int32_t>& kept) {
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0)
            return;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const size_t space = line.find(' ');
            const int32_t count = std::stoi(line.substr(space + 1));
            int32_t& best = kept[line.substr(0, space)];
            best = std::max(best, count);
        }
    }
}

class ContainerCrashTest : public TempDirTest {};

TEST_F(ContainerCrashTest, KilledWriterLosesNothingItWasToldWasKept) {
    std::mt19937 random(4242);
    std::map<std::string, int32_t> kept;  // uid -> highest count reported as kept
    for (int round = 0; round < 5; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            Writer(PathOf("test.cal"), pipeFds[1]);
        }
        ::close(pipeFds[1]);
        std::string pending;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(60 + random() % 140);
        Collect(pipeFds[0], until, pending, kept);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself: " << status;
        Collect(pipeFds[0], std::chrono::steady_clock::now(), pending, kept);
        ::close(pipeFds[0]);

        TwStorageContainer container(OpenNotes(), Note::StaticClass());
        for (auto cursor = container.OpenCursor(nullptr); cursor->HasMore();) {
            const auto* note = static_cast<const Note*>(cursor->Next());
            EXPECT_TRUE(Consistent(*note)) << "round " << round << ": " << note->Uid.ToUtf8();
        }
        for (const auto& [uid, count] : kept) {
            const auto* note =
                static_cast<const Note*>(container.FindByUid(ZepString::FromUtf8(uid)));
            ASSERT_NE(note, nullptr) << "round " << round << ": " << uid << " lost";
            EXPECT_GE(note->Count, count) << "round " << round << ": " << uid;
        }
    }
    EXPECT_GT(kept.size(), 10u);  // the writer got somewhere
}

}  // namespace
