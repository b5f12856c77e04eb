#include "objectmodel/twobject.h"

#include <cstddef>
#include <new>
#include <optional>

#include "objectmodel/adaptertable.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/twobjectclass.h"

namespace {

// The clock readings of the records being constructed on this thread, by record. A record's
// members are made after its TwObject base, which forgets any reading kept for an earlier
// record at the same address; records made among its members have other addresses and
// readings of their own.
struct ConstructionClock {
    struct Reading {
        const TwObject* owner = nullptr;
        DateTime now;
    };
    static constexpr size_t kKept = 4;  // records nested in one another's members
    Reading readings[kKept];
    size_t next = 0;
};

constinit thread_local ConstructionClock constructionClock;

const TwProperty* Find(const TwObjectClass* c, const ZepString& name) {
    return c->FindPropertyAt(c->FindProperty(name));
}

char* AddressOf(TwObject* object, const TwProperty& p) {
    return reinterpret_cast<char*>(object) + p.offset;
}

const char* AddressOf(const TwObject* object, const TwProperty& p) {
    return reinterpret_cast<const char*>(object) + p.offset;
}

// Copies `value` into the member when it has, or converts to, the property's type.
bool Assign(TwObject* object, const TwProperty& p, const TwAny& value) {
    if (value.GetType() == p.type) {
        p.type->Copy(value.GetValue(), AddressOf(object, p));
        return true;
    }
    TwAny converted;
    p.type->ConvertAny(converted, value);
    if (converted.GetType() != p.type)
        return false;
    p.type->Copy(converted.GetValue(), AddressOf(object, p));
    return true;
}

// A new entry of `p` at the end of `out`, its value still empty; null when `out` is full.
// `exact`: the list's elements are TwPropertyValue itself (TwAppendNamedEntry).
[[gnu::always_inline]] inline TwPropertyValue* AppendEntry(TwSequence& out, const TwProperty& p,
                                                           bool exact = false) {
    return TwAppendNamedEntry(out, p.name, static_cast<int16_t>(p.index), exact);
}

void AppendValue(TwSequence& out, const TwProperty& p, const void* member) {
    if (TwPropertyValue* entry = AppendEntry(out, p))
        entry->Value.SetValue(member, p.type);
}

// Room for up to N values for TwAnyFillPacked, left unwritten until each is added: a read
// mostly adds a few, and clearing the whole room first cost more than adding them.
template <size_t N>
class PendingValues {
  public:
    void Add(const TwAnyPackedValue& value) {
        new (&room_[n_++ * sizeof(value)]) TwAnyPackedValue(value);
    }
    size_t Size() const { return n_; }
    bool Full() const { return n_ == N; }
    const TwAnyPackedValue& First() const { return Values()[0]; }
    // Makes the boxes of the values added since the last flush.
    void Flush() {
        if (n_ > 0)
            TwAnyFillPacked({Values(), n_});
        n_ = 0;
    }

  private:
    const TwAnyPackedValue* Values() const {
        return std::launder(reinterpret_cast<const TwAnyPackedValue*>(room_));
    }
    alignas(TwAnyPackedValue) std::byte room_[N * sizeof(TwAnyPackedValue)];
    size_t n_ = 0;
};

}  // namespace

void TwObject::BeginConstruction() noexcept {
    for (auto& reading : constructionClock.readings) {
        if (reading.owner == this)
            reading.owner = nullptr;
    }
}

DateTime TwObject::ClockNow() const {
    for (const auto& reading : constructionClock.readings) {
        if (reading.owner == this)
            return reading.now;
    }
    auto& reading = constructionClock.readings[constructionClock.next];
    constructionClock.next = (constructionClock.next + 1) % ConstructionClock::kKept;
    reading.now = DateTime::Now();
    reading.owner = this;
    return reading.now;
}

void TwObject::SetAdapterLink(TwObjectAdapter* adapter) {
    tw_internal::LinkAdapter(adapter_, adapter);
}

TwObjectAdapter* TwObject::AdapterAt(uint32_t place) noexcept {
    return static_cast<TwObjectAdapter*>(tw_internal::AdapterAt(place));
}

void TwObject::TellAdapterGone() noexcept {
    auto* adapter = static_cast<TwObjectAdapter*>(tw_internal::TakeAdapter(adapter_));
    adapter_ = 0;
    adapter->ObjectDestroyed();
}

TwObject* TwObject::Clone() const {
    const TwObjectClass* c = GetClass();
    return c->ToObject(c->CreateValue(c->ToValue(const_cast<TwObject*>(this))));
}

bool TwObject::Equals(const TwObject& other) const {
    const TwObjectClass* c = GetClass();
    return other.GetClass() == c && c->Equals(this, &other);
}

bool TwObject::AssignProperties(const TwObject& source) {
    const TwObjectClass* c = GetClass();
    if (source.GetClass() != c)
        return false;
    for (size_t i = c->GetPropertyCount(); i-- > 0;) {
        const TwProperty& p = c->GetPropertyAt(i);
        p.type->Copy(AddressOf(&source, p), AddressOf(this, p));
    }
    return true;
}

void* TwObject::GetPropertyAddress(const ZepString& name) {
    const TwProperty* p = Find(GetClass(), name);
    return p ? AddressOf(this, *p) : nullptr;
}

const void* TwObject::GetPropertyAddress(const ZepString& name) const {
    const TwProperty* p = Find(GetClass(), name);
    return p ? AddressOf(this, *p) : nullptr;
}

void* TwObject::GetPropertyAddressAt(int32_t index) {
    const TwProperty* p = GetClass()->FindPropertyAt(index);
    return p ? AddressOf(this, *p) : nullptr;
}

const void* TwObject::GetPropertyAddressAt(int32_t index) const {
    const TwProperty* p = GetClass()->FindPropertyAt(index);
    return p ? AddressOf(this, *p) : nullptr;
}

void TwObject::GetProperty(const ZepString& name, TwAny& out) const {
    GetPropertyAt(GetClass()->FindProperty(name), out);
}

void TwObject::GetPropertyAt(int32_t index, TwAny& out) const {
    if (const TwProperty* p = GetClass()->FindPropertyAt(index))
        out.SetValue(AddressOf(this, *p), p->type);
}

bool TwObject::SetProperty(const ZepString& name, const TwAny& value) {
    return SetPropertyAt(GetClass()->FindProperty(name), value);
}

bool TwObject::SetPropertyAt(int32_t index, const TwAny& value) {
    const TwProperty* p = GetClass()->FindPropertyAt(index);
    return p && Assign(this, *p, value);
}

void TwObject::GetValues(TwSequence& out, const TwSequence* names) const {
    const TwObjectClass* c = GetClass();
    if (!names) {
        const size_t count = c->GetPropertyCount();
        out.Reserve(out.GetLength() + count);
        const bool exact = out.GetElementType() == TwPropertyValue::StaticClass();
        for (size_t i = count; i-- > 0;) {
            const TwProperty& p = c->GetPropertyAt(i);
            if (TwPropertyValue* entry = AppendEntry(out, p, exact))
                entry->Value.SetValue(AddressOf(this, p), p.type);
        }
        return;
    }
    // The values of the listed properties, mostly a few, have their boxes made together: one
    // allocation per read instead of one per value (TwAnyFillPacked).
    PendingValues<16> pending;
    const bool exact = out.GetElementType() == TwPropertyValue::StaticClass();
    for (size_t i = names->GetLength(); i-- > 0;) {
        const auto* name = static_cast<const TwPropertyName*>(names->Get(i));
        const TwProperty* p = c->FindPropertyAt(name->PropertyIndex);
        if (!p)
            continue;
        TwPropertyValue* entry = AppendEntry(out, *p, exact);
        if (!entry)
            continue;
        // Entries keep their addresses while later ones are inserted.
        pending.Add({&entry->Value, AddressOf(this, *p), p->type});
        if (pending.Full())
            pending.Flush();
    }
    if (pending.Size() == 1) {
        const TwAnyPackedValue& only = pending.First();
        only.out->SetValue(only.value, only.type);  // a box of its own is less
    } else {
        pending.Flush();
    }
}

void TwObject::GetValuesPacked(TwSequence& out) const {
    const TwObjectClass* c = GetClass();
    const size_t count = c->GetPropertyCount();
    out.Reserve(out.GetLength() + count);
    PendingValues<32> pending;
    for (size_t i = count; i-- > 0;) {
        const TwProperty& p = c->GetPropertyAt(i);
        TwPropertyValue* entry = AppendEntry(out, p);
        if (!entry)
            continue;
        // Entries keep their addresses while later ones are inserted.
        pending.Add({&entry->Value, AddressOf(this, p), p.type});
        if (pending.Full())
            pending.Flush();
    }
    pending.Flush();
}

void TwObject::ApplyValues(const TwSequence& values, TwSequence* applied, TwSequence* previous) {
    const TwObjectClass* c = GetClass();
    for (size_t i = values.GetLength(); i-- > 0;) {
        const auto* entry = static_cast<const TwPropertyValue*>(values.Get(i));
        const TwProperty* p = c->FindPropertyAt(entry->PropertyIndex);
        if (!p)
            continue;
        // A value of the property's own type converts to itself: no handle is made for it.
        std::optional<TwAny> converted;
        const void* value = entry->Value.GetValue();
        if (entry->Value.GetType() != p->type) {
            p->type->ConvertAny(converted.emplace(), entry->Value);
            if (converted->GetType() != p->type)
                continue;
            value = converted->GetValue();
        }
        char* member = AddressOf(this, *p);
        if (p->type->Equals(member, value))
            continue;
        if (applied)
            AppendValue(*applied, *p, value);
        if (previous)
            AppendValue(*previous, *p, member);
        p->type->Copy(value, member);
    }
}

TwObject* TwObject::GetObjectProperty(const ZepString& name) {
    const TwProperty* p = Find(GetClass(), name);
    if (!p ||
        (p->type->GetKind() != kTwKindRecordClass && p->type->GetKind() != kTwKindGenericClass))
        return nullptr;
    return static_cast<const TwObjectClass*>(p->type)->ToObject(AddressOf(this, *p));
}

void TwObjectDeleter::operator()(TwObject* object) const {
    if (object)
        object->GetClass()->DestroyValue(object->GetClass()->ToValue(object));
}
