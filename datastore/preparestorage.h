// TwPrepareStorageFile: opens a storage file for reading and writing, creating it when it is
// missing. A file that exists but is not a usable storage (another program's file, garbage)
// is moved aside to a free name beside it ("schedule.cfg.unusable", then ".unusable.1", ...),
// with its write-ahead log or journal, never overwritten nor deleted, and a new storage is made
// under the path. A file that cannot be reached (locked by another process, protected, in a
// read-only folder) is never moved: the storage answers its error. On a full disk a storage
// opens for reading only.
//
//   std::shared_ptr<StorageFile> file = TwPrepareStorageFile(u"/home/u/schedule.cfg");
//   if (file && file->Error() == 0) ...
#pragma once

#include <memory>

#include "platform/base/storagefile.h"
#include "platform/obj/zepstring.h"

// The storage object, opened or not (its Error() tells); null only when none could be made.
std::shared_ptr<StorageFile> TwPrepareStorageFile(const ZepString& path);
