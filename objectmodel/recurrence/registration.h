// Registration of the recurrence and time-zone record classes, so that their names (and the
// names of their sequence types) are found before the first object is read. The deliverable's
// registrar calls it after TwRegisterBaseTypes; calling it again does nothing.
#pragma once

void TwRegisterRecurrenceClasses();
