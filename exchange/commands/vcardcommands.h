// The address-book commands of the schedule manager: ".zep:tw/ExportVCard" and
// ".zep:tw/ImportVCard" run the file dialog (vCard files, "*.vcf") and write or read the
// desktop's address table; ".zep:tw/DropVCard" takes the dropped vCard bytes ("vCardStream")
// and appends them to the drop target's table. TwRegisterExchangeCommands hands them to the
// manager at start-up.
//
//   TwVCardCommand(u".zep:tw/ImportVCard", {});
#pragma once

#include <vector>

#include "platform/desk/deskschedule.h"

void TwVCardCommand(const ZepString& url, const std::vector<DeskNamedValue>& arguments);
void TwRegisterExchangeCommands();
