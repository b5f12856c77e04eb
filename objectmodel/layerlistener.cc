#include "objectmodel/layerlistener.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TwListenerList::~TwListenerList() {
    if (listeners_.empty())
        return;
    // Not an assert: in any build the alternative is a use of freed memory later on.
    std::fprintf(stderr,
                 "a container was destroyed while %zu listeners still listened to it; each "
                 "layer, query and rules object must be destroyed before the container below it\n",
                 listeners_.size());
    std::abort();
}

bool TwListenerList::Add(TwLayerListener* listener) {
    if (listeners_.size() >= kMaxListeners)
        return false;
    if (listeners_.size() == listeners_.capacity())
        listeners_.reserve(listeners_.size() + 5);  // grows in small steps, as lists are short
    listeners_.push_back(listener);
    return true;
}

void TwListenerList::Remove(TwLayerListener* listener) {
    for (size_t i = listeners_.size(); i-- > 0;) {
        if (listeners_[i] == listener)
            listeners_.erase(listeners_.begin() + static_cast<ptrdiff_t>(i));
    }
}

bool TwListenerList::IsRegistered(const TwLayerListener* listener) const {
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}
