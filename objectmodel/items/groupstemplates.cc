/*
 * Builds the tables of groups and templates, each starting with the container rows so that the
 * container key stays at index 0.
 */
#include "objectmodel/items/groupstemplates.h"

#include "objectmodel/items/propertyrows.h"

TW_DEFINE_RECORD_CLASS(TwGroup, u"TwGroup", 0)
TW_DEFINE_RECORD_CLASS(TwTemplate, u"TwTemplate", 0)

void TwGroup::RegisterProperties(TwObjectClass& c) {
    TwContainerObject::RegisterProperties(c);
    const TwPropertyRow rows[] = {
        {u"Name", TW_OFFSET_OF(TwGroup, Name), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

void TwTemplate::RegisterProperties(TwObjectClass& c) {
    TwContainerObject::RegisterProperties(c);
    using R = TwTemplate;
    // The container rows take indexes 0 and 1, so Name is 2, ContainerType 3 and the template's
    // own Uid 4. Moving rows would change which index that second Uid has in stored data.
    const TwPropertyRow rows[] = {
        {u"Name", TW_OFFSET_OF(R, Name), TwTypeOf<TwUStringType>},
        {u"ContainerType", TW_OFFSET_OF(R, ContainerType), TwTypeOf<TwUStringType>},
        {u"Uid", TW_OFFSET_OF(R, TemplateUid), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}
