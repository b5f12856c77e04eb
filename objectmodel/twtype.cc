/*
 * Runtime type descriptors enter themselves in a shared registry, are found there by name or
 * reflection, and derive sequence and optional descriptors from themselves on first request. The
 * lookups end in the same two getters, which cache their result in an atomic pointer and fill it
 * under the registry mutex. Values are handled as untyped memory, which a descriptor creates,
 * reads and destroys through its own size, construct and destruct methods.
 */
#include "objectmodel/twtype.h"

#include <new>

#include "objectmodel/matchrules.h"
#include "objectmodel/twany.h"
#include "objectmodel/twoptional.h"
#include "objectmodel/twsequence.h"
#include "objectmodel/typeregistry.h"

// A generic class stays out of the registry unless the caller asks for it through the other
// constructor.
TwType::TwType(const ZepString& name, uint16_t kind)
    : TwType(name, kind, kind != kTwKindGenericClass) {}

TwType::TwType(const ZepString& name, uint16_t kind, bool registered)
    : name_(name), kind_(kind), registered_(registered) {
    if (registered_)
        TwTypeRegistry::Get().Add(this);
}

TwType::~TwType() {
    // Only the entry that is this descriptor: another one may have been registered first.
    if (registered_)
        TwTypeRegistry::Get().Remove(this);
    // Frees just the derived descriptors built here; a cached one that came from the registry is
    // not owned.
    ownedSequence_.reset();
    ownedOptional_.reset();
}

const ZepTypeInfo* TwType::GetReflection() const {
    return nullptr;
}

void TwType::ToPlatformAny(ZepAny& out, const void*) const {
    out.Clear();
}

void TwType::FromPlatformAny(TwAny& out, const ZepAny&) const {
    out = TwAny();
}

void TwType::ConvertAny(TwAny& out, const TwAny& input) const {
    if (input.GetType()->GetKind() == kTwKindOptional)
        out = input.UnwrapOptional();
    else
        out = input;
}

bool TwType::Match(const void* value, uint16_t op, const TwAny& condition) const {
    return TwMatchCommon(this, value, op, condition);
}

void TwType::AppendAsAny(TwSequence& target, const void* value, bool) const {
    TwAny* entry = static_cast<TwAny*>(target.InsertNew(target.GetLength()));
    // A null entry means the insertion gave no slot, and the value is then dropped silently. The
    // cast requires target to hold TwAny elements.
    if (entry)
        entry->SetValue(value, this);
}

bool TwType::KeyTextOf(const void*, ZepString&) const {
    return false;
}

TwType* TwType::GetSequenceType() const {
    if (TwType* t = sequenceType_.load(std::memory_order_acquire))
        return t;
    TwTypeRegistry& registry = TwTypeRegistry::Get();
    std::lock_guard lock(registry.Mutex());
    // Another thread may have filled the cache while this one waited for the lock, so a second
    // check prevents building twice. Relaxed order is enough because the mutex already
    // synchronizes.
    if (TwType* t = sequenceType_.load(std::memory_order_relaxed))
        return t;
    // A descriptor already registered under the derived name is reused; a generic class skips the
    // lookup and builds its own.
    TwType* t =
        kind_ == kTwKindGenericClass ? nullptr : registry.Find((ZepString(u"[]") + name_).View());
    if (!t) {
        ownedSequence_ = std::make_unique<TwSequenceType>(const_cast<TwType*>(this));
        t = ownedSequence_.get();
    }
    // Release pairs with the acquire load above, so a thread that skips the lock sees a fully
    // built descriptor.
    sequenceType_.store(t, std::memory_order_release);
    return t;
}

TwType* TwType::GetOptionalType() const {
    if (TwType* t = optionalType_.load(std::memory_order_acquire))
        return t;
    TwTypeRegistry& registry = TwTypeRegistry::Get();
    std::lock_guard lock(registry.Mutex());
    if (TwType* t = optionalType_.load(std::memory_order_relaxed))
        return t;
    TwType* t =
        kind_ == kTwKindGenericClass ? nullptr : registry.Find((ZepString(u"?") + name_).View());
    if (!t) {
        ownedOptional_ = std::make_unique<TwOptionalType>(const_cast<TwType*>(this));
        t = ownedOptional_.get();
    }
    optionalType_.store(t, std::memory_order_release);
    return t;
}

TwType* TwType::FindRegistered(const ZepString& name) {
    return TwTypeRegistry::Get().Find(name.View());
}

namespace {

// Sequence and optional descriptors are made on demand and kept for the life of the process,
// so a name from outside ("[][][]...INT32") could grow the registry without bound, one level per
// call. No type of the system nests this deep.
constexpr int kMaxDerivedLevels = 8;

// Counts leading prefixes, so "?[]INT32" gives 2. Counting stops at 9, one past the limit, which
// is enough to reject longer names without scanning them.
int DerivedLevels(std::u16string_view name) {
    int levels = 0;
    for (size_t at = 0; at < name.size() && levels <= kMaxDerivedLevels;) {
        if (name[at] == u'?') {
            at += 1;
        } else if (name.substr(at).starts_with(u"[]")) {
            at += 2;
        } else {
            break;
        }
        ++levels;
    }
    return levels;
}

}  // namespace

TwType* TwType::FindByName(const ZepString& name) {
    return FindByName(name.View());
}

TwType* TwType::FindByName(std::u16string_view name) {
    TwTypeRegistry& registry = TwTypeRegistry::Get();
    // Names already registered succeed at any depth; the limit below restricts only the making of
    // new descriptors.
    if (TwType* t = registry.Find(name))
        return t;
    if (DerivedLevels(name) > kMaxDerivedLevels)
        return nullptr;
    // One prefix is peeled and the rest must itself be registered: "[][]INT32" yields null until
    // "[]INT32" exists.
    if (name.starts_with(u"[]")) {
        TwType* element = registry.Find(name.substr(2));
        return element ? element->GetSequenceType() : nullptr;
    }
    if (name.starts_with(u"?")) {
        TwType* element = registry.Find(name.substr(1));
        return element ? element->GetOptionalType() : nullptr;
    }
    return nullptr;
}

TwType* TwType::FindByReflection(const ZepTypeInfo* type) {
    if (!type)
        return nullptr;
    int levels = 0;
    const ZepString& name = type->Name();
    // Each "[]" in the original name moves type one element inward, so "[][]INT32" ends at the
    // innermost element with levels at 2. The loop below wraps the descriptor found for it the
    // same number of times.
    for (int32_t at = name.Find(u"[]"); at >= 0; at = name.Find(u"[]", at + 2)) {
        const ZepTypeInfo* element = type->ElementType();
        if (!element)
            break;
        type = element;
        ++levels;
    }
    TwType* found = TwTypeRegistry::Get().FindFirst([type](TwType* t) {
        return t->GetKind() != kTwKindOptional && t->GetReflection() == type;
    });
    for (int i = 0; found && i < levels; ++i)
        found = found->GetSequenceType();
    return found;
}

void TwType::ReadConstruct(void* place, DataStream& stream) const {
    Construct(place);
    try {
        // Construct stays outside the try because a failed construction leaves nothing to
        // destruct. If Read throws, the value is destroyed but the memory remains the caller's.
        Read(place, stream);
    } catch (...) {
        Destruct(place);
        throw;
    }
}

// Copies source, or constructs a fresh value when it is null. Release the result with DestroyValue
// on the same type, which pairs the destructor with this allocation.
void* TwType::CreateValue(const void* source) const {
    const size_t size = GetSize();
    void* place = ::operator new(size == 0 ? 1 : size);
    if (source)
        CopyConstruct(source, place);
    else
        Construct(place);
    return place;
}

void TwType::DestroyValue(void* value) const {
    if (!value)
        return;
    Destruct(value);
    ::operator delete(value);
}
