// TwClassRegistry: the class version table, one stored description (TwStoredClassInfo) per
// class version that ever wrote a record, kept in a TwStorageContainer over format.cal. It is
// the process's class descriptions (classdescriptions.h) while it lives: every first write of
// a class stores its description, and records of other Versions are read through FindClass.
//
//   TwClassRegistry registry(dataDirectory + u"/format.cal");   // at module start
//   registry.FindClass(u"TwReminder", 1998042101);              // the description, or null
//
// A format.cal written before descriptions carried valid Flags (it lacks the description of
// TwVersionClass version 0) has every stored Flags set to 0 on opening, then gets that marker.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "objectmodel/classdescriptions.h"
#include "objectmodel/storagecontainer.h"
#include "objectmodel/storedclassinfo.h"

class StorageFile;

class TwClassRegistry : public TwStorageContainer, public TwClassDescriptions {
  public:
    // Opens (or creates) the storage file at `path` and becomes the installed class
    // descriptions. A file that cannot be opened leaves the registry empty: nothing is stored
    // and only the current Version of each class can be read (OpenError tells why).
    explicit TwClassRegistry(const ZepString& path);
    // Stops being the installed class descriptions.
    ~TwClassRegistry() override;

    // The registry made last, until it is destroyed; null otherwise.
    static TwClassRegistry* Current();

    int OpenError() const { return openError_; }

    // Stores the description of the class's current Version unless one is stored. False when
    // it could not be stored.
    bool StoreClass(const TwObjectClass& cls) override;
    // The stored description of `name` and `version`; null when there is none (or it was
    // removed through the container).
    const TwStoredClassInfo* FindClass(const ZepString& name, uint32_t version) const;

    const TwSequence* FindStoredProperties(const ZepString& className, uint32_t version) override;

  private:
    explicit TwClassRegistry(std::pair<std::shared_ptr<StorageFile>, int> opened);
    void ResetFlagsOfOldFile();

    int openError_;
};
