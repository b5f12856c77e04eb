// The one registrar of tidecore: the type, record-class and remote registrations of every
// subsystem, in order, once per process.
#pragma once

void TwRegisterTidecore();
