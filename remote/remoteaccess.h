// Reaching and publishing program objects over the remote component model: resolve a name
// published by a peer as a typed reference, and make a registry factory that publishes new
// program objects under a name.
//
//   auto bridge = ZepBridge::Connect("zep://server:4243", TwUiLockCallback);
//   ZepRef<XRemoteScheduleDataView> view =
//       TwResolveRemote<XRemoteScheduleDataView>(*bridge, "quendral.schedule.DataView");
//
//   registry->Register("quendral.schedule.DataView",
//                      TwPublishAs<XRemoteScheduleDataView>([] { return OpenDataView(); }));
#pragma once

#include <functional>
#include <string_view>

#include "platform/zep/zepconnection.h"
#include "remote/bridges.h"

// The published object as a reference of I; null when the name is not published or the
// object lacks I. Transport failures throw ZepSystemException.
template <class I>
ZepRef<I> TwResolveRemote(ZepBridge& bridge, std::string_view name) {
    ZepRef<I> ref;
    ZepInterfacePair pair = bridge.Resolve(name, TwUikOf<I>());
    twbridge::InterfaceFunctions<I>::FromZep(ref, pair);
    if (!pair.IsNull())
        pair.vmt->release(pair.object);
    return ref;
}

// A registry factory answering, for a resolve of I or of an interface the new object answers
// through its query interface, a new object made by `make`.
template <class I>
ZepObjectRegistry::Factory TwPublishAs(std::function<ZepRef<I>()> make) {
    return [make = std::move(make)](const ZepUik& uik) {
        ZepInterfacePair pair;
        ZepRef<I> object = make();
        if (!object)
            return pair;
        if (uik == TwUikOf<I>()) {
            twbridge::InterfaceFunctions<I>::ToZep(object, pair);
            return pair;
        }
        // Another interface of the same object.
        ZepInterfacePair own;
        twbridge::InterfaceFunctions<I>::ToZep(object, own);
        own.vmt->queryInterface(own.object, uik, &pair);
        own.vmt->release(own.object);
        return pair;
    };
}
