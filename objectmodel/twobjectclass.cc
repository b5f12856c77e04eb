/*
 * Keeps the property table of a record class and runs the generic operations over it. Registration
 * appends each property to parallel vectors (entry, stream form, name key) and to a hash table of
 * names, and copies the place of clock-defaulting members into a list of their own. An index
 * therefore means the same property in each vector, and a change to an entry must be carried into
 * what was derived from it. Comparing, listing and key access then reach a member as the value's
 * address plus the entry's offset, while reading and writing go on to TwObject. The table
 * functions take no lock themselves; only the default object and the description marker are built
 * to be reached from several threads.
 */
#include "objectmodel/twobjectclass.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <string_view>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/propertyset.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twobject.h"

namespace {

constexpr uint32_t kRecordStreamVersion = 5050;

// Equal names have equal keys: the length and the two units at each end, mixed. Property
// names are short and mostly differ there; the others only meet in the table.
uint32_t NameKey(std::u16string_view name) {
    // Names that differ only in the middle share a key: "abXcd" and "abYcd" do, so a match must
    // still be confirmed on the name itself.
    const size_t n = name.size();
    if (n == 0)
        return 0;
    // A one-unit name has no second unit, so its only unit fills both halves: "A" gives 0x00410041
    // for head and tail alike.
    const uint32_t head = name[0] | (uint32_t{name[n > 1 ? 1 : 0]} << 16);
    const uint32_t tail = name[n - 1] | (uint32_t{name[n > 1 ? n - 2 : 0]} << 16);
    uint32_t key = static_cast<uint32_t>(n) * 0x9E3779B1u;
    key = (key ^ head) * 0x85EBCA6Bu;
    key = (key ^ tail) * 0xC2B2AE35u;
    return key ^ (key >> 15);
}

}  // namespace

TwObjectClass::TwObjectClass(const ZepString& name, uint32_t version, uint16_t kind)
    : TwType(name, kind), version_(version) {
    properties_.reserve(4);
}

TwObjectClass::~TwObjectClass() = default;

// One mutex serves the registration of every class, so two classes that refer to each other cannot
// deadlock when two threads fill them. It is recursive because a fill may ask for another class's
// table, or its own, on the same thread.
std::recursive_mutex& TwObjectClass::RegistrationMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// An index of -1, used for "none", is a valid argument and gives null; the key property functions
// rely on this.
const TwProperty* TwObjectClass::FindPropertyAt(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= properties_.size())
        return nullptr;
    return properties_[static_cast<size_t>(index)].get();
}

int32_t TwObjectClass::AddProperty(const ZepString& name, size_t offset, const TwType* type,
                                   uint32_t flags) {
    assert(type && "a property needs a type");
    if (properties_.size() >= kMaxProperties || !type)
        return -1;
    auto entry = std::make_unique<TwProperty>();
    entry->name = name;
    entry->offset = offset;
    entry->index = static_cast<int32_t>(properties_.size());
    entry->flags = flags;
    entry->type = type;
    entry->clockDefault = TwTypeTakesClockDefault(type);
    entry->form = TwStreamFormOf(type, flags);
    nameKeys_.push_back(NameKey(name.View()));
    // The stream entry is derived from the finished entry, so type, flags and form must be set by
    // now. The name key and the entry must both be in their vectors before AddToNameTable, which
    // reads them by index.
    stream_.push_back(TwStreamEntryOf(*entry));
    NoteClockDefault(*entry);
    properties_.push_back(std::move(entry));
    AddToNameTable(properties_.back()->index);
    return properties_.back()->index;
}

void TwObjectClass::SetRepeatedText(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= properties_.size())
        return;
    TwProperty& p = *properties_[static_cast<size_t>(index)];
    p.repeatedText = true;
    stream_[static_cast<size_t>(index)] = TwStreamEntryOf(p);
}

void TwObjectClass::NoteClockDefault(const TwProperty& p) {
    // A record-typed member is made as usual, with its own clock defaults.
    const uint16_t kind = p.type->GetKind();
    if (p.clockDefault && kind != kTwKindRecordClass && kind != kTwKindGenericClass)
        clockDefaults_.push_back(
            {p.offset, static_cast<uint32_t>(p.index), static_cast<uint32_t>(p.type->GetSize())});
}

void TwObjectClass::AddToNameTable(int32_t index) {
    // Eight properties fit the first 16 slots; the ninth needs 18, so the table becomes
    // bit_ceil(36) = 64. The power of two lets a mask replace the modulo.
    if (nameTable_.size() < 2 * properties_.size()) {
        // Grown, and filled again in index order so that the last entry of a name stays.
        nameTable_.assign(std::bit_ceil(std::max<size_t>(16, 4 * properties_.size())), 0);
        // These calls do not grow the table again, since it now has at least four slots per
        // property.
        for (int32_t i = 0; i < index; ++i)
            AddToNameTable(i);
    }
    const size_t mask = nameTable_.size() - 1;
    const ZepString& name = properties_[static_cast<size_t>(index)]->name;
    // The probe ends because at least half the slots are free. A slot already holding the same
    // name is overwritten, which makes the later registration win.
    for (size_t at = nameKeys_[static_cast<size_t>(index)] & mask;; at = (at + 1) & mask) {
        int32_t& slot = nameTable_[at];
        if (slot == 0 || properties_[static_cast<size_t>(slot - 1)]->name == name) {
            slot = index + 1;
            return;
        }
    }
}

int32_t TwObjectClass::FindProperty(const ZepString& name) const {
    if (nameTable_.empty())
        return -1;
    const uint32_t key = NameKey(name.View());
    const size_t mask = nameTable_.size() - 1;
    for (size_t at = key & mask;; at = (at + 1) & mask) {
        const int32_t slot = nameTable_[at];
        // A free slot proves the name absent: entries are never removed singly, so no probe chain
        // has a gap.
        if (slot == 0)
            return -1;
        const auto i = static_cast<size_t>(slot - 1);
        if (nameKeys_[i] == key && properties_[i]->name == name)
            return slot - 1;
    }
}

// The copied entries keep the index they had in the source, so this table must be empty beforehand
// for index and position to agree.
void TwObjectClass::CopyPropertiesFrom(const TwObjectClass& source) {
    for (const auto& p : source.properties_) {
        properties_.push_back(std::make_unique<TwProperty>(*p));
        stream_.push_back(TwStreamEntryOf(*p));
        NoteClockDefault(*properties_.back());
        nameKeys_.push_back(NameKey(p->name.View()));
        AddToNameTable(static_cast<int32_t>(properties_.size() - 1));
    }
}

void TwObjectClass::ClearProperties() {
    properties_.clear();
    stream_.clear();
    nameKeys_.clear();
    nameTable_.clear();
    clockDefaults_.clear();
}

// The units stay the same, so the name keys and the hash table remain valid.
void TwObjectClass::MakeNamesPermanent() {
    for (const auto& p : properties_)
        p->name = ZepString::Permanent(p->name.View());
}

// Pointers handed out earlier by GetDefaultObject dangle after this call.
void TwObjectClass::ResetDefaultObject() {
    std::lock_guard lock(defaultMutex_);
    if (void* old = defaultObject_.exchange(nullptr))
        DestroyValue(old);
}

void TwObjectClass::ShiftOffsets(ptrdiff_t delta) {
    for (size_t i = 0; i < properties_.size(); ++i) {
        TwProperty& p = *properties_[i];
        // Added as signed numbers because the shift may be negative: offset 24 with delta -8
        // becomes 16. The stream entries and the clock list are derived from the offsets and are
        // renewed with them.
        p.offset = static_cast<size_t>(static_cast<ptrdiff_t>(p.offset) + delta);
        stream_[i] = TwStreamEntryOf(p);
    }
    for (ClockDefault& d : clockDefaults_)
        d.offset = properties_[d.index]->offset;
}

const TwObject* TwObjectClass::PeekDefaultObject() const {
    const void* value = defaultObject_.load(std::memory_order_acquire);
    return value ? ToObject(value) : nullptr;
}

const TwObject* TwObjectClass::GetDefaultObject() const {
    if (const TwObject* made = PeekDefaultObject())
        return made;
    std::lock_guard lock(defaultMutex_);
    // The lock already orders this second look, made in case another thread created the object
    // meanwhile. The release store below pairs with the acquire load in PeekDefaultObject, so a
    // reader without the lock sees a fully built object. CreateValue runs under this non-recursive
    // mutex and must not ask for the same class's default object.
    void* value = defaultObject_.load(std::memory_order_relaxed);
    if (!value) {
        value = CreateValue();
        defaultObject_.store(value, std::memory_order_release);
    }
    return ToObject(static_cast<const void*>(value));
}

const ZepTypeInfo* TwObjectClass::GetReflection() const {
    return &ZepPropertySetTypeInfo();
}

void TwObjectClass::ToPlatformAny(ZepAny& out, const void* value) const {
    // The adapter changes the object it exposes, so it holds it without const.
    TwObject* object = const_cast<TwObject*>(ToObject(value));
    ZepRef<TwPropertySet> set = TwPropertySet::GetAdapter(object, false);
    ZepInterface* face = static_cast<ZepPropertySetFace*>(set.Get());
    out.Set(ZepPropertySetTypeInfo(), &face);
}

TwObject* TwObjectClass::ToObject(void* value) const {
    return static_cast<TwObject*>(value);
}

const TwObject* TwObjectClass::ToObject(const void* value) const {
    return static_cast<const TwObject*>(value);
}

void TwObjectClass::GetPropertyInfos(TwSequence& out) const {
    void* fresh = CreateValue();
    const auto* base = static_cast<const char*>(fresh);
    for (size_t i = properties_.size(); i-- > 0;) {
        const TwProperty& p = *properties_[i];
        auto* info = static_cast<TwPropertyInfo*>(out.InsertNew(out.GetLength()));
        // Leaves the loop rather than the function, so that the fresh object is still destroyed.
        if (!info)
            break;
        info->PropertyName = p.name;
        info->Type = p.type->GetName();
        info->Flags = 0;
        info->Default.SetValue(base + p.offset, p.type);
    }
    DestroyValue(fresh);
}

void TwObjectClass::GetPropertyNames(TwSequence& out) const {
    for (size_t i = properties_.size(); i-- > 0;) {
        auto* name = static_cast<TwPropertyName*>(out.InsertNew(out.GetLength()));
        if (!name)
            break;
        name->PropertyName = properties_[i]->name;
    }
}

// A name that is not found stays at -1 and is looked up again on the next call.
// ResolvePropertyValues passes its entries here too, so a value record must begin with its
// TwPropertyName part.
void TwObjectClass::ResolvePropertyNames(TwSequence& names) const {
    for (size_t i = names.GetLength(); i-- > 0;) {
        auto* name = static_cast<TwPropertyName*>(names.Get(i));
        if (name->PropertyIndex == -1)
            name->PropertyIndex = static_cast<int16_t>(FindProperty(name->PropertyName));
    }
}

void TwObjectClass::StoreDescriptionOnce() const {
    TwClassDescriptions* store = TwClassDescriptions::Get();
    if (!store)
        return;
    // Taken before the store: if the generation moves on meanwhile, the older number is recorded
    // and the next call stores the class again.
    const uint32_t generation = TwClassDescriptions::Generation();
    if (storedGeneration_.load() == generation)
        return;
    // Storing a description writes records of the description classes, which come back here
    // for their own class; a class whose description is being stored is not stored again
    // inside that store.
    if (storing_.exchange(true))
        return;
    // Marked only once the description is kept: a failed store is tried again.
    if (store->StoreClass(*this))
        storedGeneration_.store(generation);
    storing_.store(false);
}

// Only registered members count; two values of a class without properties are equal.
bool TwObjectClass::Equals(const void* a, const void* b) const {
    const auto* x = static_cast<const char*>(a);
    const auto* y = static_cast<const char*>(b);
    for (size_t i = properties_.size(); i-- > 0;) {
        const TwProperty& p = *properties_[i];
        if (!p.type->Equals(x + p.offset, y + p.offset))
            return false;
    }
    return true;
}

void TwObjectClass::Write(const void* value, DataStream& stream) const {
    stream.SetVersion(kRecordStreamVersion);
    // The answer is dropped here, so a caller learns of a failed write from the stream's status.
    ToObject(value)->WriteTo(stream);
}

void TwObjectClass::Read(void* value, DataStream& stream) const {
    ToObject(value)->ReadFrom(stream);
}

void TwObjectClass::AppendAsAny(TwSequence& target, const void* value, bool) const {
    const TwProperty* key = FindPropertyAt(keyProperty_);
    if (!key)
        return;
    if (auto* entry = static_cast<TwAny*>(target.InsertNew(target.GetLength())))
        entry->SetValue(static_cast<const char*>(value) + key->offset, key->type);
}

bool TwObjectClass::KeyTextOf(const void* value, ZepString& out) const {
    const TwProperty* key = FindPropertyAt(keyProperty_);
    // Type descriptors are compared by address, and this match is what permits the cast to
    // ZepString below. On false, `out` is left untouched.
    if (!key || key->type != TwUStringType::Instance())
        return false;
    out = *reinterpret_cast<const ZepString*>(static_cast<const char*>(value) + key->offset);
    return true;
}
