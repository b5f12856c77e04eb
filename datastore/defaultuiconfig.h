// The default UI configuration of an environment: the cursor descriptors of its tasks and
// events and the column layout of its task list, filled from the environment's running
// options, so that a printout shows the same tasks, in the same order, grouping and columns,
// and the same filtered events as the environment's views.
//
//   TwUIConfiguration ui;
//   TwMakeDefaultUIConfiguration(environment, TwOptions::Get().FirstWeekDay - 1, ui);
//   ZepRef<TwPropertySet> set = TwMakeUIConfigurationAdapter(environment);   // owns its copy
#pragma once

#include <cstdint>

#include "platform/obj/zepobject.h"

class TwEnvironmentOptions;
class TwPropertySet;
class TwUIConfiguration;

// `firstWeekDay` is the options' FirstWeekDay less one, for the filters' date conditions.
void TwMakeDefaultUIConfiguration(const TwEnvironmentOptions& environment, uint16_t firstWeekDay,
                                  TwUIConfiguration& configuration);

// A new configuration filled with the options' first week day, behind a property-set adapter
// that owns it.
ZepRef<TwPropertySet> TwMakeUIConfigurationAdapter(const TwEnvironmentOptions& environment);
