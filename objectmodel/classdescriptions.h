// TwClassDescriptions: where the object stream keeps and finds stored class descriptions, the
// property lists of class versions that wrote records (the class registry over format.cal
// implements it). Records written by another Version of their class are read through the
// stored list of that Version: entry i describes stream index i.
//
//   TwClassDescriptions::Install(&registry);   // at module start, before any record is read
//   ...
//   TwClassDescriptions::Install(nullptr);     // at shutdown
#pragma once

#include <cstdint>

#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/twrecordclass.h"

// One property of a stored class description.
struct TwStoredPropertyInfo : public TwObject {
    TW_RECORD_CLASS(TwStoredPropertyInfo)
  public:
    static void RegisterProperties(TwObjectClass& c);

    ZepString TypeName;  // registered name of the property's type
    uint16_t Flags = 0;  // the property's flags (bit 0: scrambled value)
    ZepString PropertyName;
};

class TwClassDescriptions {
  public:
    // While one lives, readers on its thread do not ask for stored descriptions: a record of
    // another Version then reads as not whole, and Asked says that it happened. For a thread
    // that reads records away from the one that owns the descriptions.
    class Refusal {
      public:
        Refusal();
        ~Refusal();
        Refusal(const Refusal&) = delete;
        Refusal& operator=(const Refusal&) = delete;
        bool Asked() const;
    };

    // The installed descriptions; null when none is installed (then no description is
    // stored, and records of other Versions cannot be read) or a Refusal lives on the thread.
    static TwClassDescriptions* Get();
    static void Install(TwClassDescriptions* descriptions);
    // Changes with every Install, so a class stores its description once into each installed
    // set (a registry made again after shutdown gets every description again).
    static uint32_t Generation();

    // Keeps the description of the class's current Version unless it is already kept. False
    // when it could not be kept (the class then tries again at its next write).
    virtual bool StoreClass(const TwObjectClass& cls) = 0;
    // The stored property list (a sequence of TwStoredPropertyInfo) of a class name and
    // Version; null when there is none.
    virtual const TwSequence* FindStoredProperties(const ZepString& className,
                                                   uint32_t version) = 0;

  protected:
    ~TwClassDescriptions() = default;
};
