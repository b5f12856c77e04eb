/*
 * Counts holders atomically: a retry loop clears kNotOwned and adds one in a single step, and the
 * last release deletes.
 */
#include "objectmodel/twref.h"

void TwRefBase::AddRef() {
    uint32_t count = count_.load(std::memory_order_relaxed);
    while (
        !count_.compare_exchange_weak(count, (count & ~kNotOwned) + 1, std::memory_order_relaxed)) {
    }
}

void TwRefBase::Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
