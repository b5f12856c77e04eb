// The process's table of adapters (whatever exposes a record or a list elsewhere, such as the
// component-model bridge's adapters), by place from 1. Few records and lists ever have an
// adapter, so they keep a 4-byte place here instead of an 8-byte pointer, and leave the rest
// of the word to their neighbours (records and lists are made by the ten thousand in
// answers). A place is used again once its holder and adapter part. Adapters come and go on
// any thread; the table is never destroyed, as holders may go while the process exits.
#pragma once

#include <cstdint>

namespace tw_internal {

// A holder's `place` (0 for none) holds `adapter` from now on: a new place for the first
// adapter, the place given back (0) for none.
void LinkAdapter(uint32_t& place, void* adapter);
void* AdapterAt(uint32_t place) noexcept;
// The adapter at `place`, which is free from then on (or, without memory to note it, never
// used again). For destructors: never throws.
void* TakeAdapter(uint32_t place) noexcept;
// How many times an adapter was linked to a holder so far: for a holder of many records that
// may skip their ends only while nothing could have reached them through an adapter.
uint64_t AdapterLinksMade() noexcept;

}  // namespace tw_internal
