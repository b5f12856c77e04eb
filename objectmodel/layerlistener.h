// TwLayerListener: what a stored container or a container layer tells about every change, and
// TwListenerList, the registry of listeners every container and layer embeds. Listeners are
// told from the last registered to the first, synchronously inside the changing call.
//
// Lifetime: a listener takes itself out before the container it listens to goes (a layer, a
// query or a rules object unregisters in its destructor from a container that must outlive
// it). A container destroyed while it still has listeners would leave them to unregister from,
// or be told by, freed memory later: the list ends the program at once instead, naming the
// count.
//
// Threads: like the containers, one thread at a time (twcontainer.h).
//
//   class Counter : public TwLayerListener { ... };
//   Counter counter;
//   container.AddListener(&counter);     // counter.Inserted(object) after every insert
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TwObject;
class TwSequence;

class TwLayerListener {
  public:
    // After a change: `oldValues` holds the previous and `changedValues` the new value of every
    // property that really changed (sequences of TwPropertyValue, entry for entry in the same
    // order). A layer may tell more than changed (every value, when what its user may see
    // changed): the old side then holds the unchanged ones as they are.
    virtual void Changed(TwObject* object, const TwSequence& oldValues,
                         const TwSequence& changedValues) = 0;
    // After an insert.
    virtual void Inserted(TwObject* object) = 0;
    // Before a removal; the object is still whole.
    virtual void Removed(TwObject* object) = 0;

  protected:
    ~TwLayerListener() = default;
};

class TwListenerList {
  public:
    static constexpr size_t kMaxListeners = 0xFFFF;

    TwListenerList() = default;
    // Ends the program when registrations remain (see Lifetime above).
    ~TwListenerList();
    TwListenerList(const TwListenerList&) = delete;
    TwListenerList& operator=(const TwListenerList&) = delete;

    // Appends a registration (a listener may be registered more than once). False when the
    // list is full.
    bool Add(TwLayerListener* listener);
    // Takes out every registration of `listener`.
    void Remove(TwLayerListener* listener);
    size_t GetCount() const { return listeners_.size(); }

    // Calls `tell` for each registration, the last registered first. A listener may add or
    // remove listeners while it is told: one added is told from the next change on, one taken
    // out before its turn is not told.
    template <class Tell>
    void ForEach(Tell tell) const {
        if (listeners_.size() == 1) {  // the common case needs no copy
            TwLayerListener* only = listeners_.front();
            tell(only);
            return;
        }
        const std::vector<TwLayerListener*> snapshot = listeners_;
        for (size_t i = snapshot.size(); i-- > 0;) {
            if (IsRegistered(snapshot[i]))
                tell(snapshot[i]);
        }
    }
    bool IsRegistered(const TwLayerListener* listener) const;

  private:
    std::vector<TwLayerListener*> listeners_;
};
