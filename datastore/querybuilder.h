// The query a chain builds: the data view's createQuery and query ask TwCreateQuery for the
// server query of a (calendar, base) chain, which reads the layer the chain's plan names.
//
//   ZepString chain;
//   TwRightsContainer& c = chains.Resolve(u"Recurring.Client.Rights.Events", calendar, chain);
//   std::unique_ptr<TwServerQueryBase> q = TwCreateQuery(c, chain, query, names);  // or null
#pragma once

#include <memory>

#include "datastore/rightscontainer.h"
#include "datastore/serverquery.h"

// Null when the chain names no query of the base, or one this build does not offer.
std::unique_ptr<TwServerQueryBase> TwCreateQuery(const TwRightsContainer& chains,
                                                 const ZepString& chain,
                                                 const TwPropertySetQuery& query,
                                                 const TwSequence& names);
