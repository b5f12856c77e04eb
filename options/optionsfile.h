// The options file schedule.cfg: a storage file (prepared with TwPrepareStorageFile) holding
// the one stream "config", which is the object stream of a TwOptions record with everything
// it contains. A file that is no storage is moved aside and a new one used; a missing or empty
// stream counts as no options at all.
//
//   TwOptions options;
//   TwLoadOptionsOrDefaults(options, TwOptionsFilePath());
//   TwSaveOptions(options, TwOptionsFilePath());
#pragma once

#include "options/options.h"

inline constexpr char kTwOptionsStream[] = "config";

// schedule.cfg in the configuration directory, as a full path.
ZepString TwOptionsFilePath();

// Reads the "config" stream of the file into `options`. False, with `options` untouched, when
// there is no storage, no stream or an empty one. True once anything was read: whatever the
// stream held as far as it could be read stays, the rest keeps what it had.
bool TwLoadOptions(TwOptions& options, const ZepString& path);
// TwLoadOptions, and the built-in defaults when it read nothing.
void TwLoadOptionsOrDefaults(TwOptions& options, const ZepString& path);
// Replaces the "config" stream with `options` as one whole write. False, with the file as it
// was, when the storage cannot be used or a value does not fit the stream.
bool TwSaveOptions(const TwOptions& options, const ZepString& path);
