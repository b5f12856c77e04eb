/*
 * Builds the runtime type descriptions for the schedule records, exceptions, interface references
 * and sequences, and turns listener calls into call records for a script target. A record
 * description forwards member access to a getter and setter pair, which box and unbox members
 * through the small helpers at the top. Unboxing compares description addresses, so everything
 * depends on there being one description object per type: function statics provide that for named
 * types, and a locked map does so for sequences. The listener adapter uses the same descriptions
 * to label the arguments it passes on.
 */
#include "remote/zeptypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "objectmodel/voidtype.h"
#include "remote/bridgecommon.h"
#include "remote/remoteexceptions.h"

namespace {

// Unboxes a value by copy assignment. On a type mismatch or an empty value it returns false and
// leaves out as it was, which is what lets the setters below ignore a wrong source.
template <class T>
bool GetTyped(const ZepAny& a, const ZepTypeInfo& type, T& out) {
    // Types match by the address of their description, not by kind or name. A second description
    // object for the same type would make its values unreadable here.
    if (&a.Type() != &type || !a.Data())
        return false;
    out = *static_cast<const T*>(a.Data());
    return true;
}

ZepAny StringAny(const ZepString& s) {
    return ZepAny(s);
}
// The result is dropped on purpose: a source that is not a string leaves the member unchanged.
void SetString(const ZepAny& a, ZepString& s) {
    GetTyped(a, ZepTypeInfo::ForString(), s);
}
ZepAny UInt16Any(uint16_t v) {
    return ZepAny(ZepTypeInfo::ForUInt16(), &v);
}
void SetUInt16(const ZepAny& a, uint16_t& v) {
    GetTyped(a, ZepTypeInfo::ForUInt16(), v);
}
// The TwAny is boxed whole, as a value of the TwAny description. A reader therefore gets a TwAny
// with its own two members, not the value inside it.
ZepAny AnyAny(const TwAny& v) {
    return ZepAny(*TwZepTypeOfAny(), &v);
}
void SetAny(const ZepAny& a, TwAny& v) {
    GetTyped(a, *TwZepTypeOfAny(), v);
}
template <class R>
ZepAny ListAny(const TwSequence& list) {
    // A copy of the member in a sequence of the element class.
    TwSequence copy(R::StaticClass());
    copy.Assign(list);
    return ZepAny(*TwZepSequenceTypeOf(R::StaticClass()), &copy);
}
// Unboxes into a temporary first, so the member is assigned only once the source has proved to be
// a sequence described for R. A sequence of another element class changes nothing.
template <class R>
void SetList(const ZepAny& a, TwSequence& list) {
    TwSequence copy(R::StaticClass());
    if (GetTyped(a, *TwZepSequenceTypeOf(R::StaticClass()), copy))
        list.Assign(copy);
}

// One template serves all the records: lifetime and equality come from T itself, and only the
// member table differs, given as two plain function pointers. The value pointers are cast without
// a check, so callers must pass storage that really holds a T.
template <class T>
class StructDescription final : public TwZepStructDescription {
  public:
    using Getter = ZepAny (*)(const T&, uint32_t);
    using Setter = void (*)(T&, uint32_t, const ZepAny&);
    StructDescription(const char16_t* name, Getter get, Setter set)
        : TwZepStructDescription(ZepTypeKind::kStructure, name, sizeof(T), alignof(T)),
          get_(get),
          set_(set) {}
    // The source goes on as it came, null included, so the null case is decided in
    // ConstructInPlace and not here.
    void Construct(void* place, const void* source) const override {
        TwRemoteValueOps<T>::ConstructInPlace(place, static_cast<const T*>(source));
    }
    void Destruct(void* place) const override { TwRemoteValueOps<T>::DestroyInPlace(place); }
    bool Equals(const void* a, const void* b) const override {
        return static_cast<const T*>(a)->Equals(*static_cast<const T*>(b));
    }
    void SetMember(void* value, uint32_t index, const ZepAny& source) const override {
        set_(*static_cast<T*>(value), index, source);
    }
    ZepAny GetMember(const void* value, uint32_t index) const override {
        return get_(*static_cast<const T*>(value), index);
    }

  private:
    Getter get_;
    Setter set_;
};

// Describes a TwSequence by its element class and carries that class's name, not a name of its
// own. It keeps only a pointer to the element class, which must outlive it.
class SequenceDescription final : public ZepTypeInfo {
  public:
    explicit SequenceDescription(const TwType* element)
        : ZepTypeInfo(ZepTypeKind::kSequence, element->GetName(), sizeof(TwSequence),
                      alignof(TwSequence)),
          element_(element) {}
    // The place must be raw storage with the size and alignment given to the base class, because
    // placement new does not destroy an object already there. Without a source the new sequence
    // still gets its element class from element_.
    void Construct(void* place, const void* source) const override {
        if (source)
            new (place) TwSequence(*static_cast<const TwSequence*>(source));
        else
            new (place) TwSequence(element_);
    }
    void Destruct(void* place) const override { static_cast<TwSequence*>(place)->~TwSequence(); }
    bool Equals(const void* a, const void* b) const override {
        return static_cast<const TwSequence*>(a)->Equals(*static_cast<const TwSequence*>(b));
    }

  private:
    const TwType* element_;
};

// Describes an exception type by value; E needs a default constructor, a copy constructor and
// Message().
template <class E>
class ExceptionDescription final : public ZepTypeInfo {
  public:
    explicit ExceptionDescription(const char16_t* name)
        : ZepTypeInfo(ZepTypeKind::kException, name, sizeof(E), alignof(E)) {}
    void Construct(void* place, const void* source) const override {
        if (source)
            new (place) E(*static_cast<const E*>(source));
        else
            new (place) E();
    }
    // Unlike a bare table pointer, our exception objects own their message.
    void Destruct(void* place) const override { static_cast<E*>(place)->~E(); }
    // Only the messages are compared, so two exceptions with the same text are equal whatever else
    // they hold.
    bool Equals(const void* a, const void* b) const override {
        return static_cast<const E*>(a)->Message() == static_cast<const E*>(b)->Message();
    }
};

// The described value is the reference, a ZepRef<I>, and not the object behind it. Size, copying,
// destruction and equality therefore all concern the reference.
template <class I>
class InterfaceDescription final : public TwZepInterfaceDescription {
  public:
    explicit InterfaceDescription(const char16_t* name)
        : TwZepInterfaceDescription(ZepTypeKind::kInterface, name, sizeof(ZepRef<I>),
                                    alignof(ZepRef<I>)) {}
    void Construct(void* place, const void* source) const override {
        if (source)
            new (place) ZepRef<I>(*static_cast<const ZepRef<I>*>(source));
        else
            new (place) ZepRef<I>();
    }
    void Destruct(void* place) const override { static_cast<ZepRef<I>*>(place)->~ZepRef<I>(); }
    bool Equals(const void* a, const void* b) const override {
        return *static_cast<const ZepRef<I>*>(a) == *static_cast<const ZepRef<I>*>(b);
    }
    // A null reference yields the empty value before anything is called, with the arguments
    // untouched. Otherwise the arguments vector is handed on by reference, so that out arguments
    // can reach the caller.
    ZepAny CallMethod(const void* reference, uint32_t index,
                      std::vector<ZepAny>& arguments) const override {
        const auto& ref = *static_cast<const ZepRef<I>*>(reference);
        if (!ref)
            return {};
        return twbridge::CallOwnMethod<I>(ref.Get(), index, arguments);
    }
};

// Members by index, in wire order.
ZepAny GetAnyMember(const TwAny& v, uint32_t i) {
    if (i == 0)
        return StringAny(v.GetType()->GetName());
    // The value's contents travel as a byte sequence made by WriteBytes, the form that
    // SetAnyMember hands back to ReadBytes. The bytes are copied one by one because the two
    // containers differ.
    if (i == 1) {
        std::vector<uint8_t> bytes = v.WriteBytes();
        ZepSequence seq(ZepTypeInfo::ForByte(), bytes.size());
        for (size_t k = 0; k < bytes.size(); ++k)
            seq.At<uint8_t>(k) = bytes[k];
        return ZepAny(seq.Type(), &seq);
    }
    return {};
}
// The members must be set in index order: the type name first, then the bytes, because ReadBytes
// is called on a value that must already have its type. Bytes set first would be read against
// whatever type the value had before.
void SetAnyMember(TwAny& v, uint32_t i, const ZepAny& a) {
    if (i == 0) {
        ZepString name;
        if (GetTyped(a, ZepTypeInfo::ForString(), name))
            v.SetTypeByName(name);
    } else if (i == 1) {
        ZepSequence seq(ZepTypeInfo::ForByte());
        if (!GetTyped(a, ZepTypeInfo::ForByte().SequenceType(), seq))
            return;
        std::vector<uint8_t> bytes(seq.Length());
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = seq.At<uint8_t>(k);
        // Bytes for a void value are ignored, as it has no content to read. When the bytes cannot
        // be read, the whole value is replaced by a default TwAny, so the type set through index 0
        // is lost as well and no half-read value remains.
        if (v.GetType() != TwVoidType::Instance() && !v.ReadBytes(bytes))
            v = TwAny();
    }
}

ZepAny GetName(const TwPropertyName& v, uint32_t i) {
    return i == 0 ? StringAny(v.PropertyName) : ZepAny();
}
void SetName(TwPropertyName& v, uint32_t i, const ZepAny& a) {
    if (i == 0)
        SetString(a, v.PropertyName);
}

// The index numbers here and in SetValue form one table and must change together. The same holds
// for each getter and setter pair below.
ZepAny GetValue(const TwPropertyValue& v, uint32_t i) {
    switch (i) {
        case 0:
            return StringAny(v.PropertyName);
        case 1:
            return AnyAny(v.Value);
        default:
            return {};
    }
}
void SetValue(TwPropertyValue& v, uint32_t i, const ZepAny& a) {
    if (i == 0)
        SetString(a, v.PropertyName);
    else if (i == 1)
        SetAny(a, v.Value);
}

// Index 2 answers a list labelled for TwPropertyValue elements. SetUpdate accepts only that same
// label, so a list read from one update can be written straight into another.
ZepAny GetUpdate(const TwPropertySetUpdate& v, uint32_t i) {
    switch (i) {
        case 0:
            return StringAny(v.Uid);
        case 1:
            return UInt16Any(v.Type);
        case 2:
            return ListAny<TwPropertyValue>(v.Values);
        default:
            return {};
    }
}
// An index of 3 or more falls through all the branches and changes nothing, matching the empty
// value that GetUpdate returns for it.
void SetUpdate(TwPropertySetUpdate& v, uint32_t i, const ZepAny& a) {
    if (i == 0)
        SetString(a, v.Uid);
    else if (i == 1)
        SetUInt16(a, v.Type);
    else if (i == 2)
        SetList<TwPropertyValue>(a, v.Values);
}

ZepAny GetInfo(const TwPropertyInfo& v, uint32_t i) {
    switch (i) {
        case 0:
            return StringAny(v.PropertyName);
        case 1:
            return StringAny(v.Type);
        case 2:
            return AnyAny(v.Default);
        case 3:
            return UInt16Any(v.Flags);
        default:
            return {};
    }
}
// Name and type are both strings, so swapping indexes 0 and 1 would pass the type check unnoticed.
// The order must be kept by hand, in step with GetInfo.
void SetInfo(TwPropertyInfo& v, uint32_t i, const ZepAny& a) {
    if (i == 0)
        SetString(a, v.PropertyName);
    else if (i == 1)
        SetString(a, v.Type);
    else if (i == 2)
        SetAny(a, v.Default);
    else if (i == 3)
        SetUInt16(a, v.Flags);
}

ZepAny GetQuery(const TwPropertyQuery& v, uint32_t i) {
    switch (i) {
        case 0:
            return StringAny(v.PropertyName);
        case 1:
            return UInt16Any(v.Operator);
        case 2:
            return AnyAny(v.Value);
        default:
            return {};
    }
}
// The operator sits between the name and the value, at index 1, whereas TwPropertyValue has its
// value at that index. The two tables are not interchangeable.
void SetQuery(TwPropertyQuery& v, uint32_t i, const ZepAny& a) {
    if (i == 0)
        SetString(a, v.PropertyName);
    else if (i == 1)
        SetUInt16(a, v.Operator);
    else if (i == 2)
        SetAny(a, v.Value);
}

ZepAny GetSetQuery(const TwPropertySetQuery& v, uint32_t i) {
    switch (i) {
        case 0:
            return UInt16Any(v.Type);
        case 1:
            return ListAny<TwPropertyQuery>(v.Query);
        default:
            return {};
    }
}
void SetSetQuery(TwPropertySetQuery& v, uint32_t i, const ZepAny& a) {
    if (i == 0)
        SetUInt16(a, v.Type);
    else if (i == 1)
        SetList<TwPropertyQuery>(a, v.Query);
}

// The mutex guards the map, including the moment when a new slot is still null. Each description
// has its own heap allocation, so its address stays fixed while the map grows.
struct SequenceDescriptions {
    std::mutex mutex;
    std::map<const TwType*, std::unique_ptr<SequenceDescription>> byElement;
};

// A function static is built on first use, and the language makes that safe between threads, so
// descriptions can be requested even while other statics are being initialised.
SequenceDescriptions& TheSequenceDescriptions() {
    static SequenceDescriptions descriptions;
    return descriptions;
}

}  // namespace

// Defines an accessor whose function static is the single description of T. The getter and setter
// types name T, so passing the functions of another record does not compile.
#define TW_STRUCT_DESCRIPTION(Accessor, T, NAME, GET, SET)             \
    const TwZepStructDescription* Accessor() {                         \
        static const StructDescription<T> description(NAME, GET, SET); \
        return &description;                                           \
    }
TW_STRUCT_DESCRIPTION(TwZepTypeOfAny, TwAny, u"quendral.schedule.TwAny", GetAnyMember, SetAnyMember)
TW_STRUCT_DESCRIPTION(TwZepTypeOfPropertyName, TwPropertyName, u"quendral.schedule.TwPropertyName",
                      GetName, SetName)
TW_STRUCT_DESCRIPTION(TwZepTypeOfPropertyValue, TwPropertyValue,
                      u"quendral.schedule.TwPropertyValue", GetValue, SetValue)
TW_STRUCT_DESCRIPTION(TwZepTypeOfPropertySetUpdate, TwPropertySetUpdate,
                      u"quendral.schedule.TwPropertySetUpdate", GetUpdate, SetUpdate)
TW_STRUCT_DESCRIPTION(TwZepTypeOfPropertyInfo, TwPropertyInfo, u"quendral.schedule.TwPropertyInfo",
                      GetInfo, SetInfo)
TW_STRUCT_DESCRIPTION(TwZepTypeOfPropertyQuery, TwPropertyQuery,
                      u"quendral.schedule.TwPropertyQuery", GetQuery, SetQuery)
TW_STRUCT_DESCRIPTION(TwZepTypeOfPropertySetQuery, TwPropertySetQuery,
                      u"quendral.schedule.TwPropertySetQuery", GetSetQuery, SetSetQuery)
#undef TW_STRUCT_DESCRIPTION

const ZepTypeInfo* TwZepTypeOfAccessDeniedException() {
    static const ExceptionDescription<AccessDeniedException> description(
        u"quendral.schedule.AccessDeniedException");
    return &description;
}

const ZepTypeInfo* TwZepTypeOfContainerNotExistsException() {
    static const ExceptionDescription<ContainerNotExistsException> description(
        u"quendral.schedule.ContainerNotExistsException");
    return &description;
}

// Defines the named accessor and the template specialization together, both leading to the same
// object, so either way of asking gives the same address. For XQueryListener this makes
// TwZepTypeOfXQueryListener, with the name "quendral.schedule.XQueryListener" joined from the two
// literals.
#define TW_INTERFACE_DESCRIPTION(I)                                                 \
    const TwZepInterfaceDescription* TwZepTypeOf##I() {                             \
        static const InterfaceDescription<I> description(u"quendral.schedule." #I); \
        return &description;                                                        \
    }                                                                               \
    template <>                                                                     \
    const TwZepInterfaceDescription& TwZepInterfaceTypeOf<I>() {                    \
        return *TwZepTypeOf##I();                                                   \
    }
TW_INTERFACE_DESCRIPTION(XQueryListener)
TW_INTERFACE_DESCRIPTION(XRemoteScheduleDataView)
TW_INTERFACE_DESCRIPTION(XSynchronizeCallback)
TW_INTERFACE_DESCRIPTION(XScheduleDataView)
TW_INTERFACE_DESCRIPTION(XRemoteScheduleDataViewManager)
TW_INTERFACE_DESCRIPTION(XPilotConfigDialog)
TW_INTERFACE_DESCRIPTION(XAddressBookFields)
#undef TW_INTERFACE_DESCRIPTION

const ZepTypeInfo* TwZepSequenceTypeOf(const TwType* elementClass) {
    auto& d = TheSequenceDescriptions();
    std::lock_guard lock(d.mutex);
    // Indexing inserts an empty slot for a new class, which is filled before the lock is released,
    // so two threads asking at once get the same description. The class must not be null, since
    // its name is read on creation.
    auto& slot = d.byElement[elementClass];
    if (!slot)
        slot = std::make_unique<SequenceDescription>(elementClass);
    // The pointer may be used after the lock is gone, because entries are not removed or replaced.
    return slot.get();
}

// Grows by one for each distinct element class; asking again for a known class does not change it.
size_t TwZepSequenceTypeCount() {
    auto& d = TheSequenceDescriptions();
    std::lock_guard lock(d.mutex);
    return d.byElement.size();
}

// A negative start counts as 0. With a text of 5 characters, start 2 asks for 3 characters, while
// start 9 asks for none, because the length is set to 0 instead of wrapping below zero.
void TwStringTail(const ZepString& text, ZepString& out, int32_t start) {
    size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    out = text.Substring(from, text.Length() > from ? text.Length() - from : 0);
}

// Packs one listener call into a record and invokes the target before returning. The target is
// used without a null check, which relies on Create refusing a null one. The result is discarded,
// since neither listener method returns anything.
void TwQueryListenerAdapter::Forward(const char16_t* method, ZepAny argument) {
    ZepCallRecord call;
    call.source = ZepRef<ZepInterface>(static_cast<XQueryListener*>(this));
    call.value = value_;
    call.interfaceType = TwZepTypeOfXQueryListener();
    call.methodName = method;
    call.arguments.push_back(std::move(argument));
    ZepAny ignored;
    target_->Invoke(ignored, call);
}

// The event itself is not passed on: the target sees one argument, and it is empty.
void TwQueryListenerAdapter::disposing(const ZepEventObject&) {
    Forward(u"disposing", ZepAny());
}

void TwQueryListenerAdapter::updateQuery(const TwSequence& updates) {
    Forward(u"updateQuery",
            ZepAny(*TwZepSequenceTypeOf(TwPropertySetUpdate::StaticClass()), &updates));
}

// A null target gives a null listener instead of an adapter that would fail on its first call.
ZepRef<XQueryListener> TwQueryListenerAdapterFactory::Create(
    const ZepRef<ZepInvocationTarget>& target, const ZepAny& value) {
    if (!target)
        return nullptr;
    return ZepRef<TwQueryListenerAdapter>::Make(target, value);
}
