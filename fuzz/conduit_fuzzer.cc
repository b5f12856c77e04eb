// Handheld records and database files as a handheld can deliver them. The first byte chooses
// the reader (its value modulo 5: appointment, to-do, address, database file, preferences), the
// second the record's attributes, the third its category; the rest is the record (or the file).
// Every reader must end in a value or a reported failure, never a crash or a hang; a record that
// unpacked must pack again, and what it packs to must unpack again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "conduit/addressrecord.h"
#include "conduit/appointmentrecord.h"
#include "conduit/prefsrecord.h"
#include "conduit/registration.h"
#include "conduit/todorecord.h"
#include "objectmodel/items/registration.h"
#include "objectmodel/recordregistration.h"
#include "objectmodel/recurrence/registration.h"
#include "objectmodel/registration.h"
#include "platform/sync/pdbfile.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void Fill(RecordBuffer& r, std::span<const uint8_t> bytes, uint8_t attributes, uint8_t category) {
    std::copy(bytes.begin(), bytes.end(), r.Block().begin());
    r.SetSize(static_cast<uint32_t>(bytes.size()));
    r.SetAttributes(attributes);
    r.SetCategory(category);
    r.SetRecordId(7);
}

// Unpack into a fresh image and into one that went through the record already.
template <class Image, class UnpackFn, class PackFn>
void RoundTrip(std::span<const uint8_t> bytes, uint8_t attributes, uint8_t category,
               UnpackFn unpack, PackFn pack) {
    RecordBuffer record(1);
    Fill(record, bytes, attributes, category);
    Image image;
    if (!unpack(record, image, true))
        return;
    Image again = image;
    unpack(record, again, false);
    RecordBuffer packed(1);
    Require(pack(image, packed));
    Image back;
    Require(unpack(packed, back, true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        TwRegisterBaseTypes();
        TwRegisterRecordClasses();
        TwRegisterRecurrenceClasses();
        TwRegisterItemClasses();
        TwRegisterConduitClasses();
        return true;
    }();
    (void)registered;
    if (size < 3 || size - 3 > RecordBuffer::kBlockSize)
        return 0;
    const uint8_t attributes = data[1], category = data[2];
    const std::span<const uint8_t> bytes(data + 3, size - 3);
    switch (data[0] % 5) {
        case 0:
            RoundTrip<TwEventInfo>(bytes, attributes, category, UnpackAppointment, PackAppointment);
            break;
        case 1: {
            TwSequence map(TwSyncCategoryMapping::StaticClass());
            auto* m = static_cast<TwSyncCategoryMapping*>(map.InsertNew(0));
            m->Category = u"Home";
            m->Uid = category;
            RoundTrip<TwTaskInfo>(
                bytes, attributes, category,
                [&](const RecordBuffer& r, TwTaskInfo& t, bool isNew) {
                    return UnpackToDo(r, t, isNew, map);
                },
                [&](TwTaskInfo& t, RecordBuffer& r) { return PackToDo(t, r, map); });
            break;
        }
        case 2:
            RoundTrip<TwAddressInfo>(bytes, attributes, category, UnpackAddress, PackAddress);
            break;
        case 4:
            RoundTrip<TwSyncPrefs>(
                bytes, attributes, category, UnpackPrefsRecord,
                [](const TwSyncPrefs& p, RecordBuffer& r) { return PackPrefsRecord(p, r); });
            break;
        default: {
            PdbDatabase db;
            std::string error;
            if (ReadPdb(bytes, db, error)) {
                PdbDatabase again;
                Require(ReadPdb(WritePdb(db), again, error));
                Require(again.records.size() == db.records.size());
            }
            break;
        }
    }
    return 0;
}
