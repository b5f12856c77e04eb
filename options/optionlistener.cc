/*
 * Ties registration to lifetime: construction attaches the listener, destruction detaches it
 * unless the sets went first.
 */
#include "options/optionlistener.h"

#include "options/viewoptionsets.h"

TwOptionListener::TwOptionListener(TwViewOptionSets& sets) : sets_(&sets) {
    sets.Attach(this);
}

TwOptionListener::~TwOptionListener() {
    if (sets_)
        sets_->Detach(this);
}
