// Counted objects, values holding a face, the listener container and the class reflection.
#include "platform/obj/zepobject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/obj/zepany.h"
#include "platform/obj/zeppropertyset.h"

namespace {

// Appends its tag and the property name to a log shared by several listeners, so that one vector
// shows the order of the calls. The log and the flag belong to the test and must outlive the
// listener, whose destructor writes the flag when one was given.
class Listener : public ZepObject, public ZepPropertyChangeListener {
  public:
    Listener(std::vector<std::string>& log, std::string tag, bool* destroyed = nullptr)
        : log_(log), tag_(std::move(tag)), destroyed_(destroyed) {}
    ~Listener() override {
        if (destroyed_)
            *destroyed_ = true;
    }
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }
    void PropertyChange(const ZepPropertyChangeEvent& event) override {
        log_.push_back(tag_ + " " + event.PropertyName.ToUtf8());
        // Runs after the entry is logged, so a listener's own line stands before the effects of
        // whatever it changes.
        if (during)
            during();
    }
    std::function<void()> during;

  private:
    std::vector<std::string>& log_;
    std::string tag_;
    bool* destroyed_;
};

TEST(ZepObject, ValuesHoldingAFaceCountIt) {
    // Declared outside the inner block, since the flag is set while the block's values go and is
    // read afterwards.
    std::vector<std::string> log;
    bool destroyed = false;
    {
        auto listener = ZepRef<Listener>::Make(log, "l", &destroyed);
        ZepInterface* face = static_cast<ZepPropertyChangeListener*>(listener.Get());
        ZepAny held(ZepPropertySetTypeInfo(), &face);
        // One count is the reference's and one the value's; the copy below adds a third, and
        // clearing it gives that one back.
        EXPECT_EQ(listener->ReferenceCount(), 2u);
        ZepAny copy = held;
        EXPECT_EQ(listener->ReferenceCount(), 3u);
        EXPECT_EQ(ZepHeldInterface(copy), face);
        EXPECT_TRUE(copy == held);
        copy.Clear();
        EXPECT_EQ(listener->ReferenceCount(), 2u);
        EXPECT_EQ(ZepHeldInterface(ZepAny(ZepString(u"not a face"))), nullptr);
        // Drops the count from 2 to 1, so the value is now the sole owner and the object goes with
        // it at the block's end.
        listener = nullptr;
        EXPECT_FALSE(destroyed) << "the value still holds it";
    }
    EXPECT_TRUE(destroyed);
}

TEST(ZepPropertyListenerContainer, NamedListenersFirstThenTheEmptyName) {
    std::vector<std::string> log;
    auto a = ZepRef<Listener>::Make(log, "a");
    auto b = ZepRef<Listener>::Make(log, "b");
    auto all = ZepRef<Listener>::Make(log, "all");
    ZepPropertyListenerContainer listeners;
    listeners.Add(u"", all.Get());
    listeners.Add(u"Title", a.Get());
    listeners.Add(u"Title", b.Get());
    // The same listener under a second name: removing it from "Title" must leave this entry, as
    // the last check shows.
    listeners.Add(u"Other", b.Get());
    // A listener that removes another one while being told: the round told is not changed.
    a->during = [&] { listeners.Remove(u"Title", b.Get()); };
    ZepPropertyChangeEvent event;
    event.PropertyName = u"Title";
    listeners.Notify(event);
    // The listener for every name was added first and is still told last; b is told although a has
    // just removed it.
    EXPECT_EQ(log, (std::vector<std::string>{"a Title", "b Title", "all Title"}));
    log.clear();
    a->during = nullptr;
    listeners.Notify(event);
    EXPECT_EQ(log, (std::vector<std::string>{"a Title", "all Title"}));
    listeners.Remove(u"Title", a.Get());
    listeners.Remove(u"", all.Get());
    listeners.Remove(u"", all.Get());  // no longer there: nothing
    log.clear();
    listeners.Notify(event);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(listeners.Listeners(u"Other").size(), 1u);
}

TEST(ZepReflection, FirstRegistrationOfANameStays) {
    pobj::ReflectionRegisterClass(u"ZepObjectTestClass", {1, 2});
    pobj::ReflectionRegisterClass(u"ZepObjectTestClass", {3});
    pobj::ClassReflection found;
    ASSERT_TRUE(pobj::ReflectionFindClass(u"ZepObjectTestClass", found));
    // The second call's {3} neither replaces nor extends the first list.
    EXPECT_EQ(found.interfaces, (std::vector<uint32_t>{1, 2}));
    EXPECT_FALSE(pobj::ReflectionFindClass(u"NoSuchClass", found));
}

}  // namespace
