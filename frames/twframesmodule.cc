/*
 * Supplies the start and exit steps of the frames: component URL patterns are tied to their
 * creators, the application dispatcher is made, and shutdown drops both. Nothing here runs until
 * the installed hooks are called.
 */
#include "frames/twframesmodule.h"

#include "datastore/twmodule.h"
#include "frames/twappdispatcher.h"
#include "frames/twcomponent.h"
#include "frames/twemptycomponent.h"
#include "frames/twframeset.h"

void TwFramesRegisterFactories() {
    // In this order; the combined view, forms and users browser are stand-ins until built.
    TwRegisterComponentFactory(u".component:tw/cmbview*", &TwEmptyComponent::CreateCombinedView);
    TwRegisterComponentFactory(u".component:tw/formular*", &TwEmptyComponent::CreateForm);
    TwRegisterComponentFactory(u".component:tw/frameset*", &TwStandardFrameSet::Create);
    TwRegisterComponentFactory(u".component:tw/noselection*", &TwEmptyComponent::CreateNoSelection);
    TwRegisterComponentFactory(u".component:tw/users*", &TwEmptyComponent::CreateUsers);
}

// The result is dropped because the call is made for its effect: asking for the dispatcher creates
// it.
void TwFramesStart() {
    TwGetAppDispatcher();
}

void TwFramesExit() {
    TwDestroyAppDispatcher();
    TwClearComponentFactories();
}

void TwInstallFramesHooks() {
    TwSetModuleHooks(TwModuleHooks{&TwFramesRegisterFactories, &TwFramesStart, &TwFramesExit});
}
