/*
 * Registers the identity and modification time of a container object as properties, each with its
 * name, offset and value type.
 */
#include "objectmodel/containerobject.h"

TW_DEFINE_RECORD_CLASS(TwContainerObject, u"TwContainerObject", 0)

void TwContainerObject::RegisterProperties(TwObjectClass& c) {
    c.AddProperty(u"Uid", TW_OFFSET_OF(TwContainerObject, Uid), TwUStringType::Instance());
    c.AddProperty(u"LastModified", TW_OFFSET_OF(TwContainerObject, LastModified),
                  TwDateTimeType::Instance());
}
