// The dispatch core: status broadcasts, the provider stack, the desktop bridge.
#include <gtest/gtest.h>

#include "frames/twdispatch.h"
#include "frames/twzepbridge.h"
#include "objectmodel/caldatemath/anyvalues.h"

namespace {

// Drives dispatchers, a provider stack, the wildcard matcher and the desktop bridge with small
// recording doubles and compares what reached them. The listener logs each status URL in arrival
// order, with "!" added for a disposing one, so one vector shows count, order and farewell. The
// broadcast tests clear that log after registering, so only the call under test is compared.
struct Recorder : TwStatusListener {
    void StatusChanged(const TwFeatureState& s) override {
        urls.push_back(s.Url.ToUtf8() + (s.Disposing ? "!" : ""));
    }
    std::vector<std::string> urls;
};

struct Counting : TwDispatcher {
    void GetState(TwFeatureState& s) override {
        ++states;
        s.Enabled = enabled;
    }
    void OnActivate(bool a, bool r) override { fired.push_back({a, r}); }
    TwDispatch* QueryDispatch(const TwDispatchRequest& r) override {
        return r.Url == url ? this : nullptr;
    }
    int states = 0;
    uint32_t enabled = 1;
    ZepString url = u".zep:tw/x";
    std::vector<std::pair<bool, bool>> fired;
};

TEST(Dispatcher, BroadcastsReachListenersByEqualityOrPattern) {
    Counting d;
    Recorder r;
    for (auto url : {u".zep:tw/TwV_timeraster/5", u".zep:tw/TwV_timeraster/60",
                     u".zep:tw/TwV_timeraster", u".zep:tw/columnconfig?"})
        d.AddStatusListener(&r, url);
    r.urls.clear();
    // The pattern includes the slash, so of the four registrations only "/5" and "/60" match and
    // the bare name does not. They are told in reverse order of registration.
    d.NotifyStatus(u".zep:tw/TwV_timeraster/*");
    EXPECT_EQ(r.urls,
              (std::vector<std::string>{".zep:tw/TwV_timeraster/60", ".zep:tw/TwV_timeraster/5"}));
    r.urls.clear();
    // Without a star the URL must be equal: the registered one ends in "?" and hears nothing.
    d.NotifyStatus(u".zep:tw/columnconfig");
    EXPECT_TRUE(r.urls.empty());
    // An empty URL takes the listener out of all four registrations at once.
    d.RemoveStatusListener(&r, {});
    EXPECT_EQ(d.GetListenerCount(), 0u);
}

TEST(Dispatcher, TwiceRegisteredGetsTwoAndDestructionSaysGoodbyeInReverse) {
    // Declared outside the block because the dispatcher's destructor still calls the listener.
    Recorder r;
    {
        Counting d;
        d.AddStatusListener(&r, u"a");
        d.AddStatusListener(&r, u"a");
        d.AddStatusListener(&r, u"b");
        r.urls.clear();
        d.NotifyStatus(u"a");
        EXPECT_EQ(r.urls.size(), 2u);
        r.urls.clear();
    }
    EXPECT_EQ(r.urls, (std::vector<std::string>{"b!", "a!", "a!"}));
}

TEST(Dispatcher, RememberedActivationFiresOnlyOnChange) {
    Counting d;
    d.SetActive(true, true);
    d.SetActive(true, true);
    d.SetActive(false, false);
    // Nothing fires here although (false, false) came just before: that call fired without
    // replacing the (true, true) that later calls are compared with, which is also why IsActive
    // still says true.
    d.SetActive(true, true);
    EXPECT_EQ(d.fired, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
    EXPECT_TRUE(d.IsActive());
}

TEST(ProviderStack, TopAnswersFirstAndEmptyAnswersNone) {
    TwFrameSubProvider stack;
    EXPECT_EQ(stack.QueryDispatch({u".zep:tw/x", {}, 3}), nullptr);
    Counting low, high;
    stack.Push(&low);
    stack.Push(&high);
    EXPECT_EQ(stack.QueryDispatch({u".zep:tw/x", {}, 3}), static_cast<TwDispatch*>(&high));
    stack.Pop();
    EXPECT_EQ(stack.QueryDispatch({u".zep:tw/x", {}, 3}), static_cast<TwDispatch*>(&low));
}

TEST(Wildcard, Matches) {
    EXPECT_TRUE(TwWildcardMatch(u".component:tw/cmbview*", u".component:tw/cmbview?type=event"));
    EXPECT_TRUE(TwWildcardMatch(u"a*b*c", u"abbbc"));
    EXPECT_FALSE(TwWildcardMatch(u".component:tw/frameset*", u".component:tw/none"));
    // A star may match nothing, but the slash after it must still be found, and "ab" has none.
    EXPECT_FALSE(TwWildcardMatch(u"a*/b", u"ab"));
}

struct DeskRecorder final : ZepObject, DeskStatusListener {
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override {
        if (id == kZepIdStatusListener) {
            DeskStatusListener* f = this;
            // The caller receives a counted reference, so the count goes up before the pointer is
            // handed out.
            f->Acquire();
            return f;
        }
        return ZepObject::QueryInterface(id);
    }
    void StatusChanged(const DeskFeatureStateEvent& e) override { enabled.push_back(e.Enabled); }
    void Disposing(const ZepRef<ZepInterface>&) override { ++disposed; }
    std::vector<uint8_t> enabled;
    int disposed = 0;
};

TEST(ZepBridge, ForwardersAreCountedAndNeverMadeByARemove) {
    auto listener = ZepRef<DeskRecorder>::Make();
    ZepRef<ZepInterface> face(static_cast<DeskStatusListener*>(listener.Get()));
    auto d = std::make_unique<Counting>();
    d->enabled = 256;  // not zero: enabled, whatever its low byte
    TwZepDispatchBridge* bridge = d->GetZepBridge();
    bridge->RemoveStatusListener(face, u"a");
    EXPECT_EQ(bridge->GetForwarderCount(), 0u);
    bridge->AddStatusListener(face, u"a");
    bridge->AddStatusListener(face, u"b");
    // One forwarder serves the listener under both URLs and stays until its last registration
    // goes, so removing "a" below keeps it for "b".
    EXPECT_EQ(bridge->GetForwarderCount(), 1u);
    EXPECT_EQ(listener->enabled, (std::vector<uint8_t>{1, 1}));
    bridge->RemoveStatusListener(face, u"a");
    EXPECT_EQ(bridge->GetForwarderCount(), 1u);
    bridge->RemoveStatusListener(face, {});
    EXPECT_EQ(bridge->GetForwarderCount(), 0u);
    bridge->AddStatusListener(face, u"a");
    // Destroying the dispatcher while "a" is still registered must bring exactly one Disposing;
    // the raw bridge pointer is not used after this.
    d.reset();
    EXPECT_EQ(listener->disposed, 1);
}

}  // namespace
