// UiRunGuarded: how the window layer calls the program from inside the toolkit's event
// dispatch (event filters, paint events, signals of controls, posted events and timers). An
// exception must never unwind through the toolkit: one that leaves a handler is reported on
// stderr, counted (UiApplication::FailedHandlerCount) and stopped here, and the event that ran
// the handler counts as handled. Internal to the window layer.
//
//   bool ran = UiRunGuarded("a click", [&] { handler.Call(window); });
#pragma once

#include <cxxabi.h>

#include "platform/base/callbacklink.h"

// Reports the exception being handled; called from a catch block only.
void UiReportFailedHandler(const char* where) noexcept;

// Runs `f`; false when it threw.
template <class F>
bool UiRunGuarded(const char* where, F&& f) {
    try {
        f();
        return true;
    } catch (abi::__forced_unwind&) {
        throw;  // a cancelled thread must finish unwinding
    } catch (...) {
        UiReportFailedHandler(where);
        return false;
    }
}

// A handler slot's link called from a toolkit signal (a click, an edit, a selection).
inline void UiCallGuarded(const CallbackLink& link, void* window) {
    UiRunGuarded("a control's handler", [&] { link.Call(window); });
}
