// The remote glue's marshalling stub of the data view's login method, exported by the conduit
// under its plain name. This file sees the glue's function only through the declaration
// below, so the two names do not meet in one scope.
void ZEP_marshalMethod_XRemoteScheduleDataView_login(void* object, void** values);

namespace tidecondexport {
namespace {
void Forward(void* object, void** values) {
    ::ZEP_marshalMethod_XRemoteScheduleDataView_login(object, values);
}
}  // namespace
extern "C" __attribute__((visibility("default"))) void
ZEP_marshalMethod_XRemoteScheduleDataView_login(void* object, void** values) {
    Forward(object, values);
}
}  // namespace tidecondexport
