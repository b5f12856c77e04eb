/*
 * Refuses every request by throwing AccessDeniedException, whatever database is passed.
 */
#include "datastore/twlocaldataview.h"

#include "datastore/calendardatabase.h"
#include "remote/remoteexceptions.h"

ZepRef<XRemoteScheduleDataView> TwNewLocalDataView(const TwRef<TwCalendarDatabase>&) {
    throw AccessDeniedException(u"the local data view is not available");
}
