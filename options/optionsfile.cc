#include "options/optionsfile.h"

#include <memory>

#include "datastore/filelocations.h"
#include "datastore/preparestorage.h"
#include "objectmodel/classstamp.h"
#include "platform/base/memorystream.h"

namespace {

// The singleton: made by the first Get, never freed while the library is loaded.
TwOptions* gOptions = nullptr;

}  // namespace

ZepString TwOptionsFilePath() {
    return TwConfigFilePath(u"schedule.cfg");
}

bool TwLoadOptions(TwOptions& options, const ZepString& path) {
    const std::shared_ptr<StorageFile> file = TwPrepareStorageFile(path);
    if (!file || file->Error() != kStorageOk)
        return false;
    std::vector<uint8_t> bytes;
    if (file->ReadStream(kTwOptionsStream, bytes) != kStorageOk || bytes.empty())
        return false;
    MemoryStream stream(bytes);
    stream.SetVersion(kTwStreamVersion);
    options.ReadFrom(stream);  // what could not be read keeps its values
    return true;
}

void TwLoadOptionsOrDefaults(TwOptions& options, const ZepString& path) {
    if (!TwLoadOptions(options, path))
        options.ApplyBuiltInDefaults();
}

bool TwSaveOptions(const TwOptions& options, const ZepString& path) {
    MemoryStream stream;
    stream.SetVersion(kTwStreamVersion);
    if (!options.WriteTo(stream))
        return false;  // never a stream that is not a whole record
    const std::shared_ptr<StorageFile> file = TwPrepareStorageFile(path);
    if (!file || file->Error() != kStorageOk)
        return false;
    return file->WriteStream(kTwOptionsStream, stream.Bytes()) == kStorageOk;
}

TwOptions& TwOptions::Get() {
    if (gOptions)
        return *gOptions;
    // Published before reading, so a Get made while the file is read answers this object.
    gOptions = std::make_unique<TwOptions>().release();
    TwLoadOptionsOrDefaults(*gOptions, TwOptionsFilePath());
    return *gOptions;
}

void TwOptions::Save() {
    if (gOptions)
        TwSaveOptions(*gOptions, TwOptionsFilePath());
}
