// Reads converter output back as the time zones a calendar would store, for the converter's tests.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "exchange/textobject/textobjects.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/recurrence/twtimezone.h"
#include "objectmodel/registration.h"
#include "platform/base/memorystream.h"

inline std::vector<TwTimeZone> ImportZones(const std::string& text) {
    // Registered on every call, so a test needs no set-up of its own and can run alone or in any
    // order.
    TwRegisterBaseTypes();
    TwRegisterRecordClasses();
    TwRegisterRecurrenceClasses();
    struct View : TwTextObjectDataView {
        void updateContainer(const ZepString& container, const ZepString&,
                             const TwSequence& updates) override {
            EXPECT_EQ(container, ZepString(u"Client.Rights.TimeZones"));
            // Works on a local sequence, since the updates are const and resolving changes the
            // values in place. They must be resolved before they are applied to the new zone.
            TwSequence values = updates.At<TwPropertySetUpdate>(0).Values;
            TwTimeZone::StaticClass()->ResolvePropertyValues(values);
            zones.emplace_back();
            zones.back().ApplyValues(values);
        }
        std::vector<TwTimeZone> zones;
    } view;
    MemoryStream stream(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    TwImportTextObjects(stream, view);
    // The move is needed: a member of a local object isn't moved implicitly on return, so the
    // vector would be copied.
    return std::move(view.zones);
}
