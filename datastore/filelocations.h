// Where the module finds its files: the data directory (schedule.cal, format.cal) and the
// configuration directory (schedule.cfg, defcal.txt, defuser.txt, the help-id files). The host
// application configures both folders; without them both are empty and file names stand
// alone (relative to the working directory).
//
//   TwSetConfigDir(u"/home/u/.config/tidewell");
//   TwConfigFilePath(u"schedule.cfg");   // "/home/u/.config/tidewell/schedule.cfg"
#pragma once

#include "platform/obj/zepstring.h"

// The folders the host configured; empty when it configured none. Set by the host before the
// module starts (and by tests).
ZepString TwGetConfigDir();
ZepString TwGetDataDir();
void TwSetConfigDir(const ZepString& directory);
void TwSetDataDir(const ZepString& directory);

// `fileName` in the configuration / data directory, as a full path.
ZepString TwConfigFilePath(const ZepString& fileName);
ZepString TwDataFilePath(const ZepString& fileName);
