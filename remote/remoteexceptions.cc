/*
 * Gives both exceptions the same component-model support by expanding one macro, so they differ
 * only in type and name. Construction, marshalling and conversion go to the base-exception
 * helpers, because the wire forms hold nothing beyond Base. Each type record carries the init,
 * marshal and handler functions, and the handler uses the FromZep converter to turn a returned
 * wire value into a thrown program exception.
 */
#include "remote/remoteexceptions.h"

#include "platform/zep/zepruntime.h"
#include "platform/zep/zepstream.h"

// The marshal function follows the base with an empty member list on both the write and the read
// path; a member added to a wire form must join both calls in the same order. The handler converts
// before it calls ExceptionRelease, so it does not read value after the release, and it throws its
// own local copy.
#define TW_REMOTE_EXCEPTION(E)                                              \
    void ZEP_initFunction##E(void* value, const void* source, int mode) {   \
        pobj::ExceptionBaseInit(value, source, mode);                       \
    }                                                                       \
    void ZEP_marshalFunction##E(void* value, ZepStream& stream, int mode) { \
        pobj::ExceptionBaseMarshal(value, stream, mode);                    \
        if (mode == kZepMarshal)                                            \
            pzep::MarshalValues(stream, nullptr, nullptr, 0);               \
        else                                                                \
            pzep::UnmarshalValues(stream, nullptr, nullptr, 0);             \
    }                                                                       \
    void ZEP_exceptionHandler##E(void* value) {                             \
        E exception;                                                        \
        E##FromZep(exception, *static_cast<const Zep##E*>(value));          \
        pzep::ExceptionRelease();                                           \
        throw exception;                                                    \
    }                                                                       \
    const ZepTypeRecord* ZEP_##E##_getTypeInfo() {                          \
        static const ZepTypeRecord record{sizeof(Zep##E),                   \
                                          kZepTypeException,                \
                                          #E,                               \
                                          "quendral.schedule",              \
                                          ZEP_initFunction##E,              \
                                          ZEP_marshalFunction##E,           \
                                          nullptr,                          \
                                          ZEP_exceptionHandler##E,          \
                                          0};                               \
        return &record;                                                     \
    }                                                                       \
    void E##ToZep(const E& program, Zep##E& zep) {                          \
        pobj::ExceptionBaseToZep(program, &zep.Base);                       \
    }                                                                       \
    void E##FromZep(E& program, const Zep##E& zep) {                        \
        pobj::ExceptionBaseFromZep(program, &zep.Base);                     \
    }

// The argument is pasted into identifiers and also becomes the record's name, so this line yields
// ZEP_exceptionHandlerAccessDeniedException and a record named "AccessDeniedException", with the
// module kept apart.
TW_REMOTE_EXCEPTION(AccessDeniedException)
TW_REMOTE_EXCEPTION(ContainerNotExistsException)
#undef TW_REMOTE_EXCEPTION
