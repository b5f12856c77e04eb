// Registration of the conduit's record classes, the last-synced images: TwScheduleItemInfo,
// TwEventInfo, TwTaskInfo, TwAddressInfo. The conduit's registrar calls it after the object
// model's item classes are registered; calling it again does nothing.
#pragma once

void TwRegisterConduitClasses();
