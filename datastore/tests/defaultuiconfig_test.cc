#include "datastore/defaultuiconfig.h"
