#include "platform/ctl/collator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <mutex>

struct TextCollator::Impl {
    std::unique_ptr<icu::Collator> exact;     // tertiary strength: case counts
    std::unique_ptr<icu::Collator> caseless;  // secondary strength: case is ignored
    // ICU documents Collator::compare as safe on a shared instance only while no attribute
    // changes; the lock keeps that true whatever the ICU build.
    mutable std::mutex mutex;
};

namespace {

std::unique_ptr<icu::Collator> MakeCollator(icu::Collator::ECollationStrength strength) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !c)
        std::abort();  // ICU without its root collation data cannot run this program
    c->setStrength(strength);
    return c;
}

icu::UnicodeString View(std::u16string_view text) {
    // Read-only alias: no copy of the units.
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

TextCollator::TextCollator() : impl_(std::make_unique<Impl>()) {
    impl_->exact = MakeCollator(icu::Collator::TERTIARY);
    impl_->caseless = MakeCollator(icu::Collator::SECONDARY);
}

TextCollator::~TextCollator() = default;

const TextCollator& TextCollator::Get() {
    static const TextCollator collator;
    return collator;
}

int TextCollator::Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase) const {
    UErrorCode status = U_ZERO_ERROR;
    std::lock_guard lock(impl_->mutex);
    const icu::Collator& c = ignoreCase ? *impl_->caseless : *impl_->exact;
    const UCollationResult r = c.compare(View(a), View(b), status);
    if (U_FAILURE(status))
        return a.compare(b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::u16string TextCollator::FoldCase(std::u16string_view text) {
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    s.foldCase();
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}
