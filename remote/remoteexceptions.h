// The two program exceptions that cross the remote interfaces, their component-model forms
// (the base exception's members only), type records, converters and handlers. A handler runs
// when a call returned its exception: it converts it and throws the program exception.
//
//   try { view->login(user, password); } catch (const AccessDeniedException&) { ... }
#pragma once

#include "platform/zep/zepexception.h"
#include "platform/zep/zepvalues.h"

class AccessDeniedException : public ZepException {
  public:
    using ZepException::ZepException;
    ZepString GetTypeName() const override { return u"quendral.schedule.AccessDeniedException"; }
};

class ContainerNotExistsException : public ZepException {
  public:
    using ZepException::ZepException;
    ZepString GetTypeName() const override {
        return u"quendral.schedule.ContainerNotExistsException";
    }
};

struct ZepAccessDeniedException {
    ZepExceptionValue Base;
};

struct ZepContainerNotExistsException {
    ZepExceptionValue Base;
};

#define TW_REMOTE_EXCEPTION(E)                                             \
    const ZepTypeRecord* ZEP_##E##_getTypeInfo();                          \
    void ZEP_initFunction##E(void* value, const void* source, int mode);   \
    void ZEP_marshalFunction##E(void* value, ZepStream& stream, int mode); \
    [[noreturn]] void ZEP_exceptionHandler##E(void* value);                \
    void E##ToZep(const E& program, Zep##E& zep);                          \
    void E##FromZep(E& program, const Zep##E& zep);

TW_REMOTE_EXCEPTION(AccessDeniedException)
TW_REMOTE_EXCEPTION(ContainerNotExistsException)
#undef TW_REMOTE_EXCEPTION
