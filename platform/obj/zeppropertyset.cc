/*
 * Hands out one shared description per type, built on the first call, and keeps the listeners of
 * property changes. Entries sit in one flat list in the order of adding. A notification first
 * copies the matching listeners out and then calls them, so no loop over the list is running when
 * a listener changes it.
 */
#include "platform/obj/zeppropertyset.h"

#include <algorithm>
#include <new>

const ZepTypeInfo& ZepPropertyTypeInfo() {
    static const ZepStructureType<ZepProperty> type(u"Property");
    return type;
}

const ZepTypeInfo& ZepPropertyValueTypeInfo() {
    static const ZepStructureType<ZepPropertyValue> type(u"PropertyValue");
    return type;
}

const ZepTypeInfo& ZepPropertySetTypeInfo() {
    static const ZepInterfaceType type(ZepString(u"PropertySet"));
    return type;
}

const ZepTypeInfo& ZepIndexedListTypeInfo() {
    static const ZepInterfaceType type(ZepString(u"IndexedList"));
    return type;
}

void ZepPropertyListenerContainer::Add(const ZepString& name, ZepPropertyChangeListener* listener) {
    if (listener)
        entries_.push_back(Entry{name, ZepRef<ZepPropertyChangeListener>(listener)});
}

void ZepPropertyListenerContainer::Remove(const ZepString& name,
                                          ZepPropertyChangeListener* listener) {
    // Stops at the first match, so a listener added twice under a name is still told once after
    // one removal.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.listener.Get() == listener && e.name == name;
    });
    if (it != entries_.end())
        entries_.erase(it);
}

std::vector<ZepRef<ZepPropertyChangeListener>> ZepPropertyListenerContainer::Listeners(
    const ZepString& name) const {
    std::vector<ZepRef<ZepPropertyChangeListener>> out;
    for (const Entry& e : entries_) {
        if (e.name == name)
            out.push_back(e.listener);
    }
    return out;
}

void ZepPropertyListenerContainer::Notify(const ZepPropertyChangeEvent& event) const {
    auto named = Listeners(event.PropertyName);
    // An event with an empty name already reaches the empty-name listeners through the first list;
    // leaving this one empty keeps them from being told twice.
    auto all = event.PropertyName.IsEmpty() ? decltype(named)() : Listeners(ZepString());
    for (const auto& listener : named)
        listener->PropertyChange(event);
    for (const auto& listener : all)
        listener->PropertyChange(event);
}
