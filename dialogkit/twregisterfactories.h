// TwRegisterFactories: the module start's registrations of the dialog framework: the control
// creator of every resource type whose control class is built. Called at the beginning of
// every module start; a start after a shutdown appends the same creators again, which the
// registry's last-registered-wins lookup makes harmless.
#pragma once

void TwRegisterFactories();
