// TwStoredClassInfo: the stored description of one class version in format.cal: the class
// name, its Version and, per property in stream index order, its name, type name and flags
// (TwStoredPropertyInfo, classdescriptions.h). Its Uid is the key built by TwStoredClassKey.
//
// TwVersionClass: a class whose objects are never stored; the stored description of its
// version 0 marks a format.cal whose Flags fields are valid.
//
//   TwStoredClassKey(u"TwReminder", 1998042101)   // "TwReminder:1998042101"
#pragma once

#include <cstdint>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/containerobject.h"
#include "objectmodel/twsequence.h"

class TwStoredClassInfo : public TwContainerObject {
    TW_RECORD_CLASS(TwStoredClassInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    TwSequence Properties{TwStoredPropertyInfo::StaticClass()};  // entry i: stream index i
    uint32_t Version = 0;
    ZepString ClassName;
};

class TwVersionClass : public TwObject {
    TW_RECORD_CLASS(TwVersionClass)
  public:
    static void RegisterProperties(TwObjectClass& c);

    uint32_t Version = 0;
};

// The key of a class version's description: the class name, ":", the Version in decimal.
ZepString TwStoredClassKey(const ZepString& className, uint32_t version);
