/*
 * Decides whether a text value meets one query condition. TwMatchText hands a condition that is
 * not text to TwMatchCommon, takes the pattern path when the regex bit is set, and otherwise uses
 * the collator, case folding or a plain search. The last compiled pattern is kept per thread, so
 * threads share no pattern state and need no lock for it.
 */
#include "objectmodel/textmatch.h"

#include <string>

#include "objectmodel/matchrules.h"
#include "objectmodel/stringtypes.h"
#include "platform/ctl/collator.h"
#include "platform/ctl/textsearch.h"

namespace {

bool IsText(const TwType* type) {
    return type == TwUStringType::Instance() || type == TwSplitUStringType::Instance();
}

// The last pattern each thread compiled: a query matches one condition against many values.
const TextSearch& CompiledPattern(const std::string& pattern, bool ignoreCase) {
    struct Cache {
        std::string pattern;
        bool ignoreCase = false;
        TextSearch search{"", false};
        // Without this flag, a first request equal to the default key would be taken for a hit on
        // the initial search.
        bool filled = false;
    };
    thread_local Cache cache;
    if (!cache.filled || cache.ignoreCase != ignoreCase || cache.pattern != pattern) {
        cache.search = TextSearch(pattern, ignoreCase);
        cache.pattern = pattern;
        cache.ignoreCase = ignoreCase;
        cache.filled = true;
    }
    // The reference holds this search only until the same thread asks for another pattern or case
    // setting, which overwrites it in place.
    return cache.search;
}

bool Contains(std::u16string_view text, std::u16string_view part) {
    // An empty part is found at position 0, so every text contains it.
    return text.find(part) != std::u16string_view::npos;
}

}  // namespace

bool TwMatchText(const TwType* type, const ZepString& value, uint16_t op, const TwAny& condition) {
    if (!IsText(condition.GetType()))
        return TwMatchCommon(type, &value, op, condition);
    // Both types that IsText accepts are read as ZepString, so this cast must stay behind that
    // check.
    const ZepString& wanted = *static_cast<const ZepString*>(condition.GetValue());
    const uint16_t operation = op & kTwOpMask;
    const bool ignoreCase = (op & kTwOpIgnoreCase) != 0;

    if (op & kTwOpRegex) {
        const TextSearch& search = CompiledPattern(wanted.ToUtf8(), ignoreCase);
        if (!search.IsValid())
            return false;
        const std::string text = value.ToUtf8();
        const bool found =
            operation == kTwOpContains ? search.FindAnywhere(text) : search.MatchesWhole(text);
        return TwNegated(op, found);
    }

    const TextCollator& collator = TextCollator::Get();
    if (ignoreCase) {
        switch (operation) {
            case kTwOpGreater:
                return TwNegated(op, collator.Compare(value.View(), wanted.View(), true) > 0);
            case kTwOpGreaterOrEqual:
                return TwNegated(op, collator.Compare(value.View(), wanted.View(), true) >= 0);
            case kTwOpEqual:
                return TwNegated(op, TextCollator::FoldCase(value.View()) ==
                                         TextCollator::FoldCase(wanted.View()));
            case kTwOpContains:
                return TwNegated(op, Contains(TextCollator::FoldCase(value.View()),
                                              TextCollator::FoldCase(wanted.View())));
            default:
                // Any other operation gives false even when op asks for negation, as TwNegated is
                // not reached.
                return false;
        }
    }
    switch (operation) {
        case kTwOpGreater:
            return TwNegated(op, collator.Compare(value.View(), wanted.View(), false) > 0);
        case kTwOpGreaterOrEqual:
            return TwNegated(op, collator.Compare(value.View(), wanted.View(), false) >= 0);
        case kTwOpContains:
            return TwNegated(op, Contains(value.View(), wanted.View()));
        default:
            // Exact equality comes here too, with op passed whole and TwNegated not applied to the
            // result.
            return TwMatchCommon(type, &value, op, condition);
    }
}

bool TwTextType::Match(const void* value, uint16_t op, const TwAny& condition) const {
    return TwMatchText(this, *static_cast<const ZepString*>(value), op, condition);
}

ZepString TwSplitUStringElementPattern(const ZepString& element) {
    const std::string quoted = TextSearch::Quote(element.ToUtf8());
    // Element "red" gives ((^|, *)red(,|$)), which finds it in "blue, red" but not in "blue, dark
    // red". It needs kTwOpContains: a whole-value match on "blue, red" would fail.
    return ZepString::FromUtf8("((^|, *)" + quoted + "(,|$))");
}
