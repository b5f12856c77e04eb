// ZepException: the object runtime's base of every program exception that can cross the
// component model. Each class answers its dotted type name; the runtime finds the converter
// registered under that name to send it (pobj::ExceptionToZep). ZepRuntimeException is the
// runtime's generic error (anything without a converter arrives as one, with a text), and
// ZepSystemException its failure of the transport: broken connection, time-out, bad frame.
//
// The component-model form of the base exception carries one member, the message.
//
//   try { view->login(name, password); }
//   catch (const ZepSystemException&) { /* reconnect */ }
#pragma once

#include <exception>
#include <string>

#include "platform/obj/zepstring.h"
#include "platform/zep/zepvalues.h"

class ZepException : public std::exception {
  public:
    explicit ZepException(ZepString message = {});
    virtual ZepString GetTypeName() const = 0;
    const ZepString& Message() const { return message_; }
    void SetMessage(const ZepString& message);
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    ZepString message_;
    std::string what_;
};

class ZepRuntimeException : public ZepException {
  public:
    using ZepException::ZepException;
    ZepString GetTypeName() const override { return u"zep.RuntimeException"; }
};

class ZepSystemException : public ZepRuntimeException {
  public:
    using ZepRuntimeException::ZepRuntimeException;
    ZepString GetTypeName() const override { return u"zep.SystemException"; }
};

// The component-model value of the base exception.
struct ZepExceptionValue {
    ZepStringHandle Message;
};

namespace pobj {

// Init and marshal functions of the base exception's component-model value.
void ExceptionBaseInit(void* value, const void* source, int mode);
void ExceptionBaseMarshal(void* value, ZepStream& stream, int mode);
// Fill the base members of a component-model exception value / of a program exception.
void ExceptionBaseToZep(const ZepException& exception, void* zepValue);
void ExceptionBaseFromZep(ZepException& exception, const void* zepValue);
// Makes `exception` the pending component-model exception of the current call: through the
// converter registered under its type name, else as the generic runtime error with its text.
void ExceptionToZep(const ZepException& exception);

}  // namespace pobj
