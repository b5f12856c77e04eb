/*
 * Keeps class descriptions as records of a storage container, keyed by class name and version.
 * Construction opens the file, installs the registry, resets the flags of an old file and stores
 * the marker description. After that, StoreClass adds the descriptions that are not there yet, and
 * the find functions look them up by the same key.
 */
#include "objectmodel/classregistry.h"

#include <atomic>
#include <string>
#include <utility>

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twobjectclass.h"
#include "platform/base/storagefile.h"
#include "platform/obj/textencoding.h"

namespace {

std::atomic<TwClassRegistry*>& CurrentRegistry() {
    static std::atomic<TwClassRegistry*> registry{nullptr};
    return registry;
}

std::pair<std::shared_ptr<StorageFile>, int> OpenFile(const ZepString& path) {
    auto file = std::make_shared<StorageFile>();
    const int error = file->Open(path.ToNarrow(kTextEncodingUtf8), kStorageReadWrite);
    if (error != kStorageOk)
        return {nullptr, error};
    return {std::move(file), kStorageOk};
}

}  // namespace

TwClassRegistry::TwClassRegistry(const ZepString& path) : TwClassRegistry(OpenFile(path)) {}

// The file has to be open before the base is built from it, so the public constructor delegates
// here with the file and its error code. Only the file is moved out of the pair, so the code can
// still be read for openError_.
TwClassRegistry::TwClassRegistry(std::pair<std::shared_ptr<StorageFile>, int> opened)
    : TwStorageContainer(std::move(opened.first), TwStoredClassInfo::StaticClass()),
      openError_(opened.second) {
    CurrentRegistry().store(this);
    TwClassDescriptions::Install(this);
    // The marker is stored after the reset, so an opening cut short between the two does the reset
    // again next time.
    if (!FindByUid(TwStoredClassKey(TwVersionClass::StaticClass()->GetName(), 0)))
        ResetFlagsOfOldFile();
    StoreClass(*TwVersionClass::StaticClass());
}

TwClassRegistry::~TwClassRegistry() {
    TwClassRegistry* self = this;
    // Uninstalls only if this registry is still the current one. If A is made, then B, destroying
    // A leaves B installed.
    if (CurrentRegistry().compare_exchange_strong(self, nullptr))
        TwClassDescriptions::Install(nullptr);
}

TwClassRegistry* TwClassRegistry::Current() {
    return CurrentRegistry().load();
}

void TwClassRegistry::ResetFlagsOfOldFile() {
    for (auto cursor = OpenCursor(nullptr); cursor->HasMore();) {
        auto* info = static_cast<TwStoredClassInfo*>(cursor->Next());
        bool changed = false;
        for (size_t i = 0; i < info->Properties.GetLength(); ++i) {
            auto& entry = info->Properties.At<TwStoredPropertyInfo>(i);
            // Taken before the flag is cleared, so that only descriptions that held a nonzero flag
            // are written back.
            changed = changed || entry.Flags != 0;
            entry.Flags = 0;
        }
        if (changed)
            Store(*info);
    }
}

bool TwClassRegistry::StoreClass(const TwObjectClass& cls) {
    const ZepString key = TwStoredClassKey(cls.GetName(), cls.GetVersion());
    // A description removed through the container is stored again (the insert revives it).
    if (const TwContainerObject* stored = FindByUid(key); stored && !stored->Removed)
        return true;
    TwStoredClassInfo info;
    info.Uid = key;
    info.Version = cls.GetVersion();
    info.ClassName = cls.GetName();
    // Entries are added in property order, since entry i has to describe stream index i.
    for (size_t i = 0; i < cls.GetPropertyCount(); ++i) {
        const TwProperty& p = cls.GetPropertyAt(i);
        auto* entry = static_cast<TwStoredPropertyInfo*>(
            info.Properties.InsertNew(info.Properties.GetLength()));
        if (!entry)
            return false;
        entry->PropertyName = p.name;
        entry->TypeName = p.type->GetName();
        entry->Flags = static_cast<uint16_t>(p.flags);
    }
    // Insert takes property values, so info only serves to gather them and is dropped on return.
    TwSequence values(TwPropertyValue::StaticClass());
    info.GetValues(values);
    return Insert(values) != nullptr;
}

// A removed record counts as absent, which matches StoreClass storing it again.
const TwStoredClassInfo* TwClassRegistry::FindClass(const ZepString& name, uint32_t version) const {
    const TwContainerObject* found = FindByUid(TwStoredClassKey(name, version));
    if (!found || found->Removed)
        return nullptr;
    return static_cast<const TwStoredClassInfo*>(found);
}

const TwSequence* TwClassRegistry::FindStoredProperties(const ZepString& className,
                                                        uint32_t version) {
    const TwStoredClassInfo* info = FindClass(className, version);
    // Points into the registry's own record, not to a copy, so the caller must not keep it beyond
    // the registry's life.
    return info ? &info->Properties : nullptr;
}
