#include "objectmodel/recordregistration.h"

#include "objectmodel/classdescriptions.h"
#include "objectmodel/containerobject.h"
#include "objectmodel/propertyrecords.h"

void TwRegisterRecordClasses() {
    // Each getter constructs and fills its descriptor once, which registers it; the sequence
    // types are the ones records and remote calls name.
    TwPropertyName::StaticClass()->GetSequenceType();
    TwPropertyValue::StaticClass()->GetSequenceType();
    TwPropertyQuery::StaticClass()->GetSequenceType();
    TwPropertySetQuery::StaticClass();
    TwPropertySetUpdate::StaticClass()->GetSequenceType();
    TwPropertyInfo::StaticClass()->GetSequenceType();
    TwContainerObject::StaticClass();
    TwStoredPropertyInfo::StaticClass()->GetSequenceType();
}
