// Registration of the object model's own record classes (the query and update records, the
// container object and the stored property description). Each deliverable's registrar calls
// this after TwRegisterBaseTypes() and before anything looks a record class up by name (for
// example a TwAny arriving from a peer); calling it again does nothing.
#pragma once

void TwRegisterRecordClasses();
