// Bytes from a remote peer: one frame body through the frame decoder and, when it decodes,
// its payload through UnmarshalValues with one of the parameter tables the schedule's
// interfaces use (the first payload byte picks it). Reading must end in values or a failed
// stream, never a crash, a hang or a leak; what was read converts to program values, and
// written again it reads back to the same bytes. The payload is also read as a batch of
// updates by the direct reader, which must answer as the structures' reader does.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "objectmodel/registration.h"
#include "platform/zep/zepdatetime.h"
#include "platform/zep/zepframe.h"
#include "platform/zep/zepstream.h"
#include "remote/remoteexceptions.h"
#include "remote/remoteregistration.h"
#include "remote/remotestructs.h"
#include "remote/sequenceconverters.h"
#include "remote/updatebatch.h"

namespace {

// One value of each form the tables carry.
struct Values {
    ZepStringHandle text = pzep::StringNew();
    ZepStringHandle text2 = pzep::StringNew();
    uint16_t number = 0;
    uint8_t flag = 0;
    ZepSequenceHandle updates = pzep::SequenceNew(ZEP_TwPropertySetUpdate_getTypeInfo());
    ZepSequenceHandle infos = pzep::SequenceNew(ZEP_TwPropertyInfo_getTypeInfo());
    ZepSequenceHandle names = pzep::SequenceNew(ZEP_TwPropertyName_getTypeInfo());
    ZepSequenceHandle strings = pzep::SequenceNew(pzep::StringTypeRecord());
    ZepTwPropertySetQuery query;
    ZepTwAny any;
    ZepDateTime when{};
    ZepAccessDeniedException denied;

    Values() {
        ZEP_initFunctionTwPropertySetQuery(&query, nullptr, kZepConstruct);
        ZEP_initFunctionTwAny(&any, nullptr, kZepConstruct);
        ZEP_initFunctionAccessDeniedException(&denied, nullptr, kZepConstruct);
    }
    ~Values() {
        pzep::ValueRelease(text);
        pzep::ValueRelease(text2);
        pzep::SequenceRelease(updates);
        pzep::SequenceRelease(infos);
        pzep::SequenceRelease(names);
        pzep::SequenceRelease(strings);
        ZEP_initFunctionTwPropertySetQuery(&query, nullptr, kZepDestroy);
        ZEP_initFunctionTwAny(&any, nullptr, kZepDestroy);
        ZEP_initFunctionAccessDeniedException(&denied, nullptr, kZepDestroy);
    }
};

struct Table {
    std::vector<ZepParamDescriptor> entries;
    std::vector<void*> (*addresses)(Values&);
};

const ZepParamDescriptor kString{kZepTypeString, 3, nullptr};

const Table kTables[] = {
    // updateContainer: path, calendar, updates
    {{kString, kString, {kZepTypeSequence, 3, nullptr}},
     [](Values& v) {
         return std::vector<void*>{&v.text, &v.text2, &v.updates};
     }},
    // query: path, calendar, query, names
    {{kString,
      kString,
      {kZepTypeStruct, 3, ZEP_marshalFunctionTwPropertySetQuery},
      {kZepTypeSequence, 3, nullptr}},
     [](Values& v) {
         return std::vector<void*>{&v.text, &v.text2, &v.query, &v.names};
     }},
    // reflectType's reply; getContainerAccessMode's result; tryToLock's result
    {{{kZepTypeSequence, 3, nullptr}, {kZepTypeUInt16, 3, nullptr}, {kZepTypeBool, 3, nullptr}},
     [](Values& v) {
         return std::vector<void*>{&v.infos, &v.number, &v.flag};
     }},
    // execute: settings, context; getAddressBookInfo's lists
    {{{kZepTypeStruct, 3, ZEP_marshalFunctionTwAny}, {kZepTypeSequence, 3, nullptr}},
     [](Values& v) {
         return std::vector<void*>{&v.any, &v.strings};
     }},
    // convertToTimeZone's result; an exception's members
    {{{kZepTypeStruct, 3, putl::DateTimeMarshal},
      {kZepTypeException, 3, ZEP_marshalFunctionAccessDeniedException}},
     [](Values& v) {
         return std::vector<void*>{&v.when, &v.denied};
     }},
};

void ToProgram(Values& v) {
    TwSequence updates(TwPropertySetUpdate::StaticClass());
    TwPropertySetUpdateListFromPlatformAny(updates, v.updates);
    TwSequence infos(TwPropertyInfo::StaticClass());
    TwPropertyInfoListFromPlatformAny(infos, v.infos);
    TwPropertySetQuery query;
    TwPropertySetQueryFromZep(query, v.query);
    TwAny any;
    TwAnyFromZep(any, v.any);
    putl::DateTimeFromZep(v.when);
    AccessDeniedException denied;
    AccessDeniedExceptionFromZep(denied, v.denied);
}

// The direct batch reader (updatebatch.h) on the same bytes as the structures' reader: both
// accept or refuse them, consume as much, and what they read writes the same bytes both ways.
void CheckBatchReaders(std::span<const uint8_t> bytes) {
    ZepSequenceHandle z = pzep::SequenceNew(ZEP_TwPropertySetUpdate_getTypeInfo());
    ZepStream viaStructures(bytes);
    pzep::MarshalValue(viaStructures, &z, kZepTypeSequence, nullptr, kZepUnmarshal);
    TwSequence expected(TwPropertySetUpdate::StaticClass());
    const bool expectedOk = !viaStructures.Failed();
    if (expectedOk)
        TwPropertySetUpdateListFromPlatformAny(expected, z);
    pzep::SequenceRelease(z);
    ZepStream direct(bytes);
    TwSequence got(TwPropertySetUpdate::StaticClass());
    const bool ok = TwReadUpdateBatch(direct, got);
    if (ok != expectedOk || (ok && direct.Remaining() != viaStructures.Remaining()))
        __builtin_trap();
    if (!ok)
        return;
    ZepSequenceHandle again = nullptr;
    TwPropertySetUpdateListToPlatformAny(expected, again);
    ZepStream structureBytes;
    pzep::MarshalValue(structureBytes, &again, kZepTypeSequence, nullptr, kZepMarshal);
    pzep::SequenceRelease(again);
    ZepStream directBytes;
    TwWriteUpdateBatch(directBytes, got);
    if (directBytes.Output() != structureBytes.Output())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TwRegisterBaseTypes();
    TwRegisterRemoteTypes();
    ZepFrame frame;
    if (!pzep::DecodeFrame(std::span<const uint8_t>(data, size), frame) || frame.payload.empty())
        return 0;
    const Table& table = kTables[frame.payload[0] % std::size(kTables)];
    std::span<const uint8_t> payload = frame.payload.subspan(1);
    CheckBatchReaders(payload);
    Values values;
    std::vector<void*> addresses = table.addresses(values);
    const auto count = static_cast<uint32_t>(table.entries.size());
    ZepStream in(payload);
    if (!pzep::UnmarshalValues(in, addresses.data(), table.entries.data(), count))
        return 0;
    ToProgram(values);
    ZepStream out;
    pzep::MarshalValues(out, addresses.data(), table.entries.data(), count);
    std::span<const uint8_t> consumed = payload.first(payload.size() - in.Remaining());
    std::vector<uint8_t> expected(consumed.begin(), consumed.end());
    // Booleans are written back as read (0 or 1), so the bytes must be the same.
    if (out.Output() != expected)
        __builtin_trap();
    return 0;
}
