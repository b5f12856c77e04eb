#include "datastore/defaultcalendar.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "datastore/calendardatabase.h"
#include "datastore/recurringlayer.h"
#include "datastore/rightscontainer.h"
#include "datastore/updateguard.h"
#include "exchange/textobject/textobjects.h"
#include "objectmodel/items/resource.h"
#include "objectmodel/storagecontainer.h"
#include "platform/base/memorystream.h"
#include "platform/base/storagefile.h"
#include "remote/remoteexceptions.h"

namespace {

// Stores the imported objects with the bootstrap resource's rights. Blocks for a calendar the
// file does not have yet are skipped; the rest of the file still counts.
class BootstrapWriter final : public TwTextObjectDataView {
  public:
    explicit BootstrapWriter(TwCalendarDatabase& database)
        : chains_(database, TwCalendarDatabase::kBootstrapUid, TwRecurringLayers()) {}

    void updateContainer(const ZepString& container, const ZepString& calendarUid,
                         const TwSequence& updates) override {
        TwContainer* layer = nullptr;
        try {
            layer = chains_.GetLayer(container, calendarUid);
        } catch (const ContainerNotExistsException&) {
            ++skipped;
            return;
        }
        if (!layer)
            return;
        for (size_t i = 0; i < updates.GetLength(); ++i) {
            const auto& update = updates.At<TwPropertySetUpdate>(i);
            if (update.Type != kTwUpdateInsert)
                continue;
            TwSequence values = update.Values;
            // The reader sends every property; an empty owner would leave the item without
            // one, where the client layer makes the calendar its owner.
            for (size_t v = values.GetLength(); v-- > 0;) {
                const auto& entry = values.At<TwPropertyValue>(v);
                if (entry.PropertyName != u"OwnerUid")
                    continue;
                const auto* owner = entry.Value.As<ZepString>(TwUStringType::Instance());
                if (!owner || owner->IsEmpty())
                    values.Remove(v);
                break;
            }
            TwPropertyName::ResetIndexes(values);
            layer->PrepareValues(values);
            if (!TwIsAcceptableNewUid(values) || !layer->Insert(values))
                ++skipped;
        }
    }

    size_t skipped = 0;

  private:
    TwChainList chains_;
};

bool ReadWholeFile(const ZepString& path, std::vector<uint8_t>& out) {
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Removes the bootstrap resource once somebody else can log in.
bool RetireBootstrap(TwCalendarDatabase& database) {
    TwStorageContainer& resources = database.GetResources();
    auto* admin = resources.FindByUid(TwCalendarDatabase::kBootstrapUid);
    if (!admin || admin->Removed)
        return true;
    if (!TwHasLoginUser(database))
        return false;
    return resources.Remove(TwCalendarDatabase::kBootstrapUid, admin);
}

}  // namespace

bool TwHasLoginUser(TwCalendarDatabase& database) {
    std::unique_ptr<TwContainerCursor> cursor = database.GetResources().OpenCursor(nullptr);
    while (cursor && cursor->HasMore()) {
        const auto* user = dynamic_cast<const TwResource*>(cursor->Next());
        if (user && !user->Removed && !user->Login.IsEmpty() &&
            user->Uid != TwCalendarDatabase::kBootstrapUid)
            return true;
    }
    return false;
}

TwBootstrapResult TwBootstrapCalendar(TwCalendarDatabase& database) {
    const std::shared_ptr<StorageFile>& storage = database.GetStorage();
    int error = kStorageOk;
    const bool marked = storage && storage->HasStream(kTwBootstrapMarker, error);
    if (error != kStorageOk)
        return TwBootstrapResult::kFailed;  // unreadable: never fill a calendar twice
    auto* admin = static_cast<TwResource*>(
        database.GetResources().FindByUid(TwCalendarDatabase::kBootstrapUid));
    if (marked || database.GetTimeZones().GetCount() != 0 || !admin || admin->Removed) {
        // A fill that found no user may have been completed since by the process's own code.
        RetireBootstrap(database);
        return TwBootstrapResult::kNotNeeded;
    }
    const TwDefaultCalendarLocator* locator = database.GetLocator();
    const ZepString path = locator ? locator->GetDefaultCalendarPath() : ZepString();
    std::vector<uint8_t> bytes;
    if (path.IsEmpty() || !ReadWholeFile(path, bytes))
        return TwBootstrapResult::kMissingDefault;

    // A file left new by an interrupted fill reopens with a resource without rights.
    admin->IsSuperAdministrator = 1;
    try {
        BootstrapWriter writer(database);
        MemoryStream stream{std::span<const uint8_t>(bytes)};
        TwImportTextObjects(stream, writer);
    } catch (...) {
        return TwBootstrapResult::kFailed;
    }
    if (!storage) {
        return RetireBootstrap(database) ? TwBootstrapResult::kImported
                                         : TwBootstrapResult::kNoLoginUser;
    }
    const uint8_t mark = 1;
    if (storage->WriteStream(kTwBootstrapMarker, std::span<const uint8_t>(&mark, 1)) != kStorageOk)
        return TwBootstrapResult::kFailed;
    return RetireBootstrap(database) ? TwBootstrapResult::kImported
                                     : TwBootstrapResult::kNoLoginUser;
}
