// TwManager: the one object behind the service "quendral.uvo.schedule.ScheduleManager",
// through which other processes (the handheld conduit) and the suite's printing and exchange
// code reach the calendars. Its faces:
//  - XRemoteScheduleDataViewManager: getDataView, a new logged-in data view of a configured
//    calendar-server entry;
//  - the desktop's schedule service: services (TwService) on logged-in data views and cursors
//    described by cursor descriptors (only descriptors of this component are accepted);
//  - the desktop's schedule configuration: the default print configuration of an environment,
//    the environments' Uids;
//  - the desktop's dispatch: the address-book vCard commands.
// It keeps nothing of its own: every call reads the options afresh.
//
//   ZepRef<XRemoteScheduleDataView> view = manager->getDataView(u"");   // the local calendar
#pragma once

#include "platform/desk/deskschedule.h"
#include "platform/zep/zepbridge.h"
#include "remote/interfaces.h"

class TwManager final : public ZepObject,
                        public XRemoteScheduleDataViewManager,
                        public DeskScheduleService,
                        public DeskScheduleConfiguration,
                        public DeskDispatch {
  public:
    ZEP_OBJECT_FACES
    ZepInterface* QueryInterface(uint32_t id) override;

    // Null when no entry has the Uid or its calendar yields no logged-in view. Every call
    // makes a new view, so callers never share a login.
    ZepRef<XRemoteScheduleDataView> getDataView(const ZepString& serverUid) override;

    // Only for the server URL of a configured entry, logged in with the given account.
    ZepRef<ZepInterface> OpenService(const ZepString& serverUrl, const ZepString& login,
                                     const ZepString& password) override;
    ZepRef<ZepInterface> OpenEnvironmentService(const ZepString& environmentUid) override;
    ZepRef<ZepInterface> OpenLiveCursor(const ZepRef<ZepPropertySetFace>& descriptor,
                                        const ZepRef<ZepInterface>& listener) override;
    ZepRef<ZepInterface> OpenCursor(const ZepRef<ZepPropertySetFace>& descriptor) override;
    ZepRef<ZepInterface> OpenAppendCursor(const ZepRef<ZepPropertySetFace>& descriptor) override;

    ZepRef<ZepPropertySetFace> GetConfiguration(const ZepString& environmentUid) override;
    ZepString GetDefaultEnvironmentUid() override;
    ZepSequence GetEnvironmentUids() override;

    void Dispatch(const ZepString& url, const std::vector<DeskNamedValue>& arguments) override;
    void AddStatusListener(const ZepRef<ZepInterface>&, const ZepString&) override {}
    void RemoveStatusListener(const ZepRef<ZepInterface>&, const ZepString&) override {}
};

// TwService: one logged-in data view of one calendar-server entry, on which cursors are made.
class TwService final : public ZepObject {
  public:
    explicit TwService(ZepRef<XRemoteScheduleDataView> view) : view_(std::move(view)) {}
    ZepInterface* QueryInterface(uint32_t id) override { return ZepObject::QueryInterface(id); }

    const ZepRef<XRemoteScheduleDataView>& GetDataView() const { return view_; }
    void SetTimeZone(const ZepString& timeZoneUid) { view_->setTimeZone(timeZoneUid); }

    // Cursors on the view (their navigation face): `fields` UString, `filter` TwPropertyQuery,
    // `sorting` and `grouping` TwSortInfo; `listener` answers the cursor listener's face.
    ZepRef<ZepInterface> CreateLiveCursor(const ZepString& container, const ZepString& calendarUid,
                                          const TwSequence& fields, const TwSequence& filter,
                                          const TwSequence& sorting, const TwSequence& grouping,
                                          const ZepRef<ZepInterface>& listener);
    ZepRef<ZepInterface> CreateCursor(const ZepString& container, const ZepString& calendarUid,
                                      const TwSequence& fields, const TwSequence& filter,
                                      const TwSequence& sorting, const TwSequence& grouping);
    ZepRef<ZepInterface> CreateAppendCursor(const ZepString& container,
                                            const ZepString& calendarUid, const TwSequence& fields);

  private:
    ZepRef<XRemoteScheduleDataView> view_;
};

// The address-book vCard commands belong to the exchange formats, which hand their handler to
// the manager at start-up; without one, every command is ignored as an unknown URL is.
using TwManagerCommandHandler = void (*)(const ZepString& url,
                                         const std::vector<DeskNamedValue>& arguments);
void TwSetManagerCommandHandler(TwManagerCommandHandler handler);

// The one manager of the process (its main face), made on the first call.
ZepRef<ZepInterface> TwNewManager();
// A new service on a logged-in view of the entry with this Uid; null when none can be made.
ZepRef<TwService> TwMakeService(const ZepString& serverUid);
