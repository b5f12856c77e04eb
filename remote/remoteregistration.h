// Start-up and unload registrations of the remote types, called by the deliverable's
// registrar after the object model's registrations: the converter pairs of the structures,
// sequences, exceptions and interfaces with the object runtime (with the interfaces' method
// tables for program objects), then the type records and interfaces with the component-model
// runtime. Registering twice does nothing.
#pragma once

void TwRegisterRemoteTypes();
void TwUnregisterRemoteTypes();
