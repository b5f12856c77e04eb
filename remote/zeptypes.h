// The object runtime's descriptions of the remote types, so that generic values (ZepAny) and
// sequences (ZepSequence) can hold them, generic callers (scripts) can read and write their
// members by index and call interface methods by index. Structures answer their members in
// wire order; sequence-valued members come as a TwSequence labelled with a sequence
// description of the element class (kind 9, named after the element class), made on first use.
//
//   const TwZepStructDescription* d = TwZepTypeOfPropertySetUpdate();
//   ZepAny uid = d->GetMember(&update, 0);          // a string
//   d->SetMember(&update, 1, ZepAny(ZepTypeInfo::ForUInt16(), &kind));
//
// TwQueryListenerAdapter lets a script object (a ZepInvocationTarget) act as an XQueryListener:
// every call becomes one call record for the target.
#pragma once

#include <cstdint>
#include <vector>

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twsequence.h"
#include "platform/obj/zepany.h"
#include "platform/obj/zeptypeinfo.h"
#include "remote/interfaces.h"

class TwZepStructDescription : public ZepTypeInfo {
  public:
    using ZepTypeInfo::ZepTypeInfo;
    // An index outside the member table is ignored, as is a source of another type.
    virtual void SetMember(void* value, uint32_t index, const ZepAny& source) const = 0;
    // The empty value for an index outside the member table.
    virtual ZepAny GetMember(const void* value, uint32_t index) const = 0;
};

class TwZepInterfaceDescription : public ZepTypeInfo {
  public:
    using ZepTypeInfo::ZepTypeInfo;
    // Method `index` of the interface's own methods, with the arguments' values in order; out
    // arguments are written back into `arguments`. The empty value for methods without a
    // result, for an unknown index and when arguments are missing (nothing is called then).
    virtual ZepAny CallMethod(const void* reference, uint32_t index,
                              std::vector<ZepAny>& arguments) const = 0;
};

const TwZepStructDescription* TwZepTypeOfAny();
const TwZepStructDescription* TwZepTypeOfPropertyName();
const TwZepStructDescription* TwZepTypeOfPropertyValue();
const TwZepStructDescription* TwZepTypeOfPropertySetUpdate();
const TwZepStructDescription* TwZepTypeOfPropertyInfo();
const TwZepStructDescription* TwZepTypeOfPropertyQuery();
const TwZepStructDescription* TwZepTypeOfPropertySetQuery();
const ZepTypeInfo* TwZepTypeOfAccessDeniedException();
const ZepTypeInfo* TwZepTypeOfContainerNotExistsException();
const TwZepInterfaceDescription* TwZepTypeOfXQueryListener();
const TwZepInterfaceDescription* TwZepTypeOfXRemoteScheduleDataView();
const TwZepInterfaceDescription* TwZepTypeOfXSynchronizeCallback();
const TwZepInterfaceDescription* TwZepTypeOfXScheduleDataView();
const TwZepInterfaceDescription* TwZepTypeOfXRemoteScheduleDataViewManager();
const TwZepInterfaceDescription* TwZepTypeOfXPilotConfigDialog();
const TwZepInterfaceDescription* TwZepTypeOfXAddressBookFields();

// The description of a program value type: TwAny and the records.
template <class T>
const ZepTypeInfo& TwZepDescriptionOf();
template <>
inline const ZepTypeInfo& TwZepDescriptionOf<TwAny>() {
    return *TwZepTypeOfAny();
}
template <>
inline const ZepTypeInfo& TwZepDescriptionOf<TwPropertySetQuery>() {
    return *TwZepTypeOfPropertySetQuery();
}
// The description of an interface's references (ZepRef<I>).
template <class I>
const TwZepInterfaceDescription& TwZepInterfaceTypeOf();

// The sequence description (kind 9) for sequences of a record class, made once.
const ZepTypeInfo* TwZepSequenceTypeOf(const TwType* elementClass);
// How many sequence descriptions have been made so far.
size_t TwZepSequenceTypeCount();

// The part of `text` from `start` to its end.
void TwStringTail(const ZepString& text, ZepString& out, int32_t start);

// A script object as the object runtime sees it: it receives every call as a record.
struct ZepCallRecord {
    ZepRef<ZepInterface> source;
    ZepAny value;
    const ZepTypeInfo* interfaceType = nullptr;
    ZepString methodName;
    std::vector<ZepAny> arguments;
};

class ZepInvocationTarget : public ZepInterface {
  public:
    // Reached through its own references only: it answers no interface number.
    static bool Answers(uint32_t) { return false; }
    virtual void Invoke(ZepAny& result, const ZepCallRecord& call) = 0;

  protected:
    ~ZepInvocationTarget() = default;
};

class TwQueryListenerAdapter final : public ZepImplementation<XQueryListener> {
  public:
    TwQueryListenerAdapter(ZepRef<ZepInvocationTarget> target, ZepAny value)
        : target_(std::move(target)), value_(std::move(value)) {}
    void disposing(const ZepEventObject& source) override;
    void updateQuery(const TwSequence& updates) override;

  private:
    void Forward(const char16_t* method, ZepAny argument);

    ZepRef<ZepInvocationTarget> target_;
    ZepAny value_;
};

// The factory of adapters: a new adapter holding copies of the target and the value.
struct TwQueryListenerAdapterFactory {
    static ZepRef<XQueryListener> Create(const ZepRef<ZepInvocationTarget>& target,
                                         const ZepAny& value);
};
