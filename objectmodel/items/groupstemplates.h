// The two small records that the calendar database keeps in containers of their own: groups
// (TwGroup, in the shared container "Groups") and templates (TwTemplate, in a calendar's
// "Templates"). Both carry the container part (Uid, LastModified, record number, marks).
//
// A template has two properties named "Uid": the inherited container key (index 0) and its
// own (index 4, member TemplateUid). Lookups by name search from the last entry, so every
// access by the name "Uid" reaches the template's own one; the container keys it by index 0.
#pragma once

#include "objectmodel/containerobject.h"

class TwGroup : public TwContainerObject {
    TW_RECORD_CLASS(TwGroup)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Name;
};

class TwTemplate : public TwContainerObject {
    TW_RECORD_CLASS(TwTemplate)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString Name;
    ZepString ContainerType;
    ZepString TemplateUid;  // the property "Uid" of index 4
};
