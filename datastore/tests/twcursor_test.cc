#include "datastore/tests/dataviewtestsupport.h"
#include "datastore/twcursor.h"
