// Jobs on stored objects: waiting for an editor's lock, cancelling when the object is gone,
// copies into a participant's calendar, removal for good, and participants' answers.
#include "objectmodel/jobs/containerjobs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objectmodel/items/event.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/jobs/postedjobqueue.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/tests/containertestsupport.h"
#include "platform/base/clock.h"
#include "platform/win/uiapplication.h"

namespace {

using namespace containertest;

class ContainerJobsTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        UiApplication::Instance().PumpUserEvents();
        TwSetJobQueue(&queue);
        container = std::make_unique<TwStorageContainer>(OpenNotes(), Note::StaticClass());
        for (const char16_t* uid : {u"a", u"b"}) {
            auto values = Values(*container, {{u"Uid", Text(uid)}, {u"Title", Text(u"old")}});
            ASSERT_NE(container->Insert(values), nullptr);
        }
    }
    void TearDown() override {
        TwSetJobQueue(nullptr);
        TempDirTest::TearDown();
    }

    static size_t Pump() { return UiApplication::Instance().PumpUserEvents(); }
    Note* Find(const char16_t* uid) { return static_cast<Note*>(container->FindByUid(uid)); }
    void PostCopy(const char16_t* uid, const char16_t* title) {
        auto values = Values(*container, {{u"Uid", Text(uid)}, {u"Title", Text(title)}});
        TwPostJob(std::make_unique<TwCopyToParticipantJob>(container.get(), uid, values));
    }

    ManualClock clock{DateTime{CalDate(2000, 3, 15), ClockTime(9, 0)}};
    ScopedClock use{clock};
    TwPostedJobQueue queue;
    std::unique_ptr<TwStorageContainer> container;
};

TEST_F(ContainerJobsTest, ACopyWaitsForTheEditorAndLaterJobsDoNotOvertakeIt) {
    std::vector<std::string> log;
    Recorder recorder(log, "r");
    container->AddListener(&recorder);
    ASSERT_TRUE(container->LockObject(*Find(u"a")));  // open in an editor
    PostCopy(u"a", u"first");
    PostCopy(u"b", u"second");
    for (int turn = 0; turn < 3; ++turn) {
        Pump();
        EXPECT_EQ(UiApplication::Instance().PendingUserEvents(), 2u) << "posted again";
    }
    EXPECT_EQ(Find(u"a")->Title, u"old");
    EXPECT_EQ(Find(u"b")->Title, u"old");
    EXPECT_TRUE(log.empty());

    container->UnlockObject(*Find(u"a"));
    clock.Advance(1000);
    Pump();
    EXPECT_EQ(Find(u"a")->Title, u"first");
    EXPECT_EQ(Find(u"b")->Title, u"second");
    EXPECT_EQ(log, (std::vector<std::string>{"r changed a LastModified Title",
                                             "r changed b LastModified Title"}));
    EXPECT_EQ(container->GetLockedObjectCount(), 0u);
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    container->RemoveListener(&recorder);
}

TEST_F(ContainerJobsTest, ACopyWithoutAnObjectMakesIt) {
    PostCopy(u"new", u"made");
    Pump();
    ASSERT_NE(Find(u"new"), nullptr);
    EXPECT_EQ(Find(u"new")->Title, u"made");
    EXPECT_EQ(container->GetLockedObjectCount(), 0u);
}

TEST_F(ContainerJobsTest, AJobWhoseObjectIsGoneCancelsItself) {
    ASSERT_TRUE(container->LockObject(*Find(u"a")));
    TwPostJob(std::make_unique<TwRemoveParticipantCopyJob>(container.get(), u"a"));
    PostCopy(u"b", u"after");
    Pump();
    EXPECT_EQ(queue.GetPendingCount(), 2u);
    // The object goes for good while the job waits for it: of the two events of the next
    // turn, the first finds it gone (the job cancels itself), the following one runs the copy.
    container->UnlockObject(*Find(u"a"));
    ASSERT_TRUE(container->Remove(*Find(u"a"), false));
    EXPECT_EQ(Pump(), 2u);
    EXPECT_EQ(Find(u"b")->Title, u"after");
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    EXPECT_EQ(container->GetLockedObjectCount(), 0u);
}

TEST_F(ContainerJobsTest, RemovingACopyLeavesNoLockAndNoMarker) {
    const uint32_t lockedBefore = container->GetLockedObjectCount();
    TwPostJob(std::make_unique<TwRemoveParticipantCopyJob>(container.get(), u"a"));
    Pump();
    EXPECT_EQ(container->FindByUid(u"a"), nullptr);
    EXPECT_EQ(container->GetLockedObjectCount(), lockedBefore);
    EXPECT_TRUE(container->LockContainer());
    container->UnlockContainer();
}

class ParticipantStateJobTest : public ContainerJobsTest {
  protected:
    void SetUp() override {
        ContainerJobsTest::SetUp();
        auto file = std::make_shared<StorageFile>();
        ASSERT_EQ(file->Open(PathOf("events.cal"), kStorageReadWrite), kStorageOk);
        int error = 0;
        events = std::make_unique<TwStorageContainer>(
            file->OpenStorage("Events", kStorageReadWrite, error), TwEvent::StaticClass());
        TwSequence participants(TwParticipant::StaticClass());
        for (const char16_t* resource : {u"ann", u"bob", u"", u"ann"}) {
            auto* p = static_cast<TwParticipant*>(participants.InsertNew(participants.GetLength()));
            const ZepString uid(resource);
            if (!uid.IsEmpty())
                p->ResourceUid.Set(&uid);
        }
        const uint32_t version = 6;
        auto values = Values(
            *events, {{u"Uid", Text(u"e")},
                      {u"OwnerVersion", TwAny(&version, TwUInt32Type::Instance())},
                      {u"Participants",
                       TwAny(&participants, TwParticipant::StaticClass()->GetSequenceType())}});
        ASSERT_NE(events->Insert(values), nullptr);
    }

    TwEvent* Item() { return static_cast<TwEvent*>(events->FindByUid(u"e")); }
    std::vector<uint16_t> States() {
        std::vector<uint16_t> out;
        for (size_t i = 0; i < Item()->Participants.GetLength(); ++i)
            out.push_back(Item()->Participants.At<TwParticipant>(i).State);
        return out;
    }
    void PostAnswer(uint32_t version, bool apply, const char16_t* title = nullptr) {
        TwSequence values(TwPropertyValue::StaticClass());
        if (title)
            TwAddPropertyValue(values, u"Title", Text(title));
        events->PrepareValues(values);
        TwPostJob(std::make_unique<TwParticipantStateJob>(events.get(), u"e", version,
                                                          kTwStateAccepted, apply, u"ann", values));
    }

    std::unique_ptr<TwStorageContainer> events;
};

TEST_F(ParticipantStateJobTest, AnAnswerToAnOlderVersionChangesNothing) {
    PostAnswer(5, true, u"late");
    Pump();
    EXPECT_EQ(States(), (std::vector<uint16_t>{1, 1, 1, 1}));
    EXPECT_EQ(Item()->Title, u"");
    EXPECT_EQ(events->GetLockedObjectCount(), 0u);
}

TEST_F(ParticipantStateJobTest, TheAnswerReachesEveryParticipantOfTheResource) {
    PostAnswer(6, true, u"answered");
    Pump();
    EXPECT_EQ(States(), (std::vector<uint16_t>{kTwStateAccepted, 1, 1, kTwStateAccepted}));
    EXPECT_EQ(Item()->Title, u"answered");
    EXPECT_EQ(events->GetLockedObjectCount(), 0u);
}

TEST_F(ParticipantStateJobTest, WithoutApplyOnlyTheValuesAreWritten) {
    PostAnswer(7, false, u"values only");
    Pump();
    EXPECT_EQ(States(), (std::vector<uint16_t>{1, 1, 1, 1}));
    EXPECT_EQ(Item()->Title, u"values only");
}

}  // namespace
