// The module's started period: TwEnsureModuleStarted runs the start-up (TwInitModule) on the
// first entry through CreateLoader, InitTw or exService_getFactory and ties the end of the
// period to the desktop of the process-wide service manager: when the desktop is disposed the
// module shuts down (TwExitModule), and the next entry starts it again.
//
// Start-up registers the dialog-control creators, opens the resource module "tw505", loads the
// class version table (format.cal in the data folder) and installs the job queue; in the
// help-id generation run (application mode 2) it stops there. Otherwise it takes the folders
// from the host's path settings, opens the host's remote service access when the host asks for
// one, and starts the calendar servers of the options.
//
//   TwEnsureModuleStarted();        // every entry, any number of times
//   TwItemTypeOfContainer(u"Recurring.Client.Rights.Events");   // "event"
#pragma once

#include <cstdint>

#include "platform/obj/zepstring.h"

void TwEnsureModuleStarted();

// What the layers above the store add to a started period: `registerFactories` right after
// the dialog framework's creators (every start), `start` once the period is up outside the
// help-id generation run, `exit` first at shutdown. Set by the library's entry points.
struct TwModuleHooks {
    void (*registerFactories)() = nullptr;
    void (*start)() = nullptr;
    void (*exit)() = nullptr;
};
void TwSetModuleHooks(TwModuleHooks hooks);
bool TwIsModuleStarted();
// The port of the remote service access opened at start-up; 0 when none is open.
uint16_t TwModuleServicePort();
void TwInitModule();
void TwExitModule();

// Hosts without the desktop set the flag: no desktop listener, so the module is never shut
// down by a desktop.
bool TwModuleHostFlagSet();
void TwSetModuleHostFlag(bool set);

// The folders of the host's path settings (kind 44 data, 21 configuration); empty without
// path settings.
ZepString TwGetDataDirectory();
ZepString TwGetConfigDirectory();
// Configuration folder + "defcal.txt".
ZepString TwGetDefaultCalendarPath();

// "event" for container paths containing "Events", else "task" for "Tasks", else empty.
ZepString TwItemTypeOfContainer(const ZepString& containerPath);

// The lock callback handed to the component-model runtime: operation 0 takes the
// application's user-interface lock, 1 releases it, 2 lets go of every level this thread holds
// (their count stored in the uint32_t the first pointer names) and 3 takes that many back;
// anything else answers false.
bool TwUiLockCallback(int32_t operation, void*, void*);
