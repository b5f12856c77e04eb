// Registration of the object model's own types. Each deliverable's registrar calls this
// before anything looks a type up by name; calling it again does nothing.
//
// Registration order matters where descriptors share a platform type: UString is registered
// before TwSplitUString, so texts that arrive as platform values become UString values.
#pragma once

// Registers TwVoid, BOOL, INT16, UINT16, UINT32, INT32, double, UString, Time, Date, DateTime,
// TwDuration, TwAny and TwSplitUString.
void TwRegisterBaseTypes();
