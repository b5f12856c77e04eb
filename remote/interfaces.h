// The program side of the remote interfaces of module "quendral.schedule". Each interface
// begins with the four slots of ZepInterface (acquire, release, query interface, bridge
// query); method i of an interface, counted over its base interfaces, is wire index 4 + i.
// Records travel by value, interface references as ZepRef, failures as AccessDeniedException,
// ContainerNotExistsException or the runtime's ZepRuntimeException / ZepSystemException.
//
//   ZepRef<XRemoteScheduleDataView> view = ...;
//   view->login(u"anna", u"secret");
//   TwSequence found = view->query(u"Client.Rights.Events", calendarUid, query, names);
#pragma once

#include <cstdint>

#include "objectmodel/propertyrecords.h"
#include "objectmodel/twany.h"
#include "objectmodel/twsequence.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepsequence.h"
#include "platform/obj/zepstring.h"
#include "platform/zep/zepbridge.h"

// Interface identifiers: 0xe2280c0N-33d6-11d1-aabe00a0-249d5590, stored little-endian.
extern "C" const uint8_t UIK_XRemoteScheduleDataView[16];
extern "C" const uint8_t UIK_XScheduleDataView[16];
extern "C" const uint8_t UIK_XSynchronizeCallback[16];
extern "C" const uint8_t UIK_XQueryListener[16];
extern "C" const uint8_t UIK_XPilotConfigDialog[16];
extern "C" const uint8_t UIK_XAddressBookFields[16];
extern "C" const uint8_t UIK_XRemoteScheduleDataViewManager[16];

// The interfaces' numbers in this process, made once from the identifiers.
uint32_t TwGetXRemoteScheduleDataViewUik();
uint32_t TwGetXScheduleDataViewUik();
uint32_t TwGetXSynchronizeCallbackUik();
uint32_t TwGetXQueryListenerUik();
uint32_t TwGetXPilotConfigDialogUik();
uint32_t TwGetXAddressBookFieldsUik();
uint32_t TwGetXRemoteScheduleDataViewManagerUik();

// The component model's event object; it carries nothing of its own here.
struct ZepEventObject {};

// The component model's event listener, base of XQueryListener.
class XEventListener : public ZepInterface {
  public:
    virtual void disposing(const ZepEventObject& source) = 0;

  protected:
    ~XEventListener() = default;
};

class XQueryListener : public XEventListener {
  public:
    static uint32_t InterfaceNumber() { return TwGetXQueryListenerUik(); }
    static bool Answers(uint32_t number) { return number == InterfaceNumber(); }

    // One-way: the sender does not wait for it.
    virtual void updateQuery(const TwSequence& updates) = 0;

  protected:
    ~XQueryListener() = default;
};

class XSynchronizeCallback : public ZepInterface {
  public:
    static uint32_t InterfaceNumber() { return TwGetXSynchronizeCallbackUik(); }
    static bool Answers(uint32_t number) { return number == InterfaceNumber(); }

    virtual int16_t querySynchronizeConflict(const ZepString& a, const ZepString& b,
                                             const ZepString& c, int16_t code) = 0;

  protected:
    ~XSynchronizeCallback() = default;
};

class XRemoteScheduleDataView : public ZepInterface {
  public:
    static uint32_t InterfaceNumber() { return TwGetXRemoteScheduleDataViewUik(); }
    static bool Answers(uint32_t number) { return number == InterfaceNumber(); }

    virtual void login(const ZepString& userName, const ZepString& password) = 0;
    virtual void loginByUid(const ZepString& userUid, const ZepString& password) = 0;
    // Fills `propertyInfos` (a sequence of TwPropertyInfo).
    virtual void reflectType(const ZepString& containerPath, const ZepString& calendarUid,
                             TwSequence& propertyInfos) = 0;
    virtual void setTimeZone(const ZepString& timeZoneUid) = 0;
    virtual DateTime convertFromTimeZone(const ZepString& timeZoneUid,
                                         const DateTime& dateTime) = 0;
    virtual DateTime convertToTimeZone(const ZepString& timeZoneUid, const DateTime& dateTime) = 0;
    virtual bool tryToLock(const ZepString& containerPath, const ZepString& calendarUid,
                           const ZepString& itemUid) = 0;
    virtual void unlock(const ZepString& containerPath, const ZepString& calendarUid,
                        const ZepString& itemUid) = 0;
    virtual bool tryToLockContainer(const ZepString& containerPath,
                                    const ZepString& calendarUid) = 0;
    virtual void unlockContainer(const ZepString& containerPath, const ZepString& calendarUid) = 0;
    virtual uint16_t getContainerAccessMode(const ZepString& containerPath,
                                            const ZepString& calendarUid) = 0;
    // `updates`: a sequence of TwPropertySetUpdate.
    virtual void updateContainer(const ZepString& containerPath, const ZepString& calendarUid,
                                 const TwSequence& updates) = 0;
    // `values`: a sequence of TwPropertyValue.
    virtual void createFromTemplate(const ZepString& containerPath, const ZepString& calendarUid,
                                    const ZepString& templateContainerPath,
                                    const ZepString& templateCalendarUid,
                                    const ZepString& templateUid, const TwSequence& values) = 0;
    // `propertyNames`: a sequence of TwPropertyName.
    virtual int32_t createQuery(const ZepString& containerPath, const ZepString& calendarUid,
                                const TwPropertySetQuery& query, const TwSequence& propertyNames,
                                const ZepRef<XQueryListener>& listener) = 0;
    virtual void releaseQuery(int32_t queryId) = 0;
    // Answers a sequence of TwPropertySetUpdate. An answer of more than 65,535 entries (the
    // most a sequence holds) is refused with ZepRuntimeException rather than cut; a live query
    // (createQuery) delivers such an answer in several batches.
    virtual TwSequence query(const ZepString& containerPath, const ZepString& calendarUid,
                             const TwPropertySetQuery& query, const TwSequence& propertyNames) = 0;
    virtual void removeRecurrency(const ZepString& containerPath, const ZepString& calendarUid,
                                  const ZepString& occurrenceUid, const ZepString& newUid) = 0;
    virtual ZepRef<XRemoteScheduleDataView> clone() = 0;

  protected:
    ~XRemoteScheduleDataView() = default;
};

class XScheduleDataView : public XRemoteScheduleDataView {
  public:
    static uint32_t InterfaceNumber() { return TwGetXScheduleDataViewUik(); }
    static bool Answers(uint32_t number) {
        return number == InterfaceNumber() || XRemoteScheduleDataView::Answers(number);
    }

    virtual void goOnline(const ZepRef<XSynchronizeCallback>& callback) = 0;
    virtual void goOffline() = 0;
    virtual bool isOnline() = 0;

  protected:
    ~XScheduleDataView() = default;
};

class XRemoteScheduleDataViewManager : public ZepInterface {
  public:
    static uint32_t InterfaceNumber() { return TwGetXRemoteScheduleDataViewManagerUik(); }
    static bool Answers(uint32_t number) { return number == InterfaceNumber(); }

    virtual ZepRef<XRemoteScheduleDataView> getDataView(const ZepString& serverUid) = 0;

  protected:
    ~XRemoteScheduleDataViewManager() = default;
};

class XPilotConfigDialog : public ZepInterface {
  public:
    static uint32_t InterfaceNumber() { return TwGetXPilotConfigDialogUik(); }
    static bool Answers(uint32_t number) { return number == InterfaceNumber(); }

    // `settings` (a sequence of TwPropertyValue) is changed in place.
    virtual bool execute(TwSequence& settings, const TwAny& context) = 0;

  protected:
    ~XPilotConfigDialog() = default;
};

class XAddressBookFields : public ZepInterface {
  public:
    static uint32_t InterfaceNumber() { return TwGetXAddressBookFieldsUik(); }
    static bool Answers(uint32_t number) { return number == InterfaceNumber(); }

    // Two parallel lists of ZepString.
    virtual void getAddressBookInfo(ZepString& dataSource, ZepSequence& fieldNames,
                                    ZepSequence& columnNames) = 0;

  protected:
    ~XAddressBookFields() = default;
};
