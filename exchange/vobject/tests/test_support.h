// Helpers shared by the vObject tests: parsing text, dumping trees, collecting messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "exchange/vobject/vobject_mime.h"

namespace tide::vobject::testing {

struct ListDeleter {
    void operator()(VObject* list) const { cleanVObjects(list); }
};
using ObjectList = std::unique_ptr<VObject, ListDeleter>;

struct ObjectDeleter {
    void operator()(VObject* o) const { cleanVObject(o); }
};
using Object = std::unique_ptr<VObject, ObjectDeleter>;

ObjectList Parse(const std::string& text);
// The debug listing of every object of a list ("" for none).
std::string Dump(VObject* list);
std::string Write(VObject* list);
std::string ReadFile(const std::string& path);

// Collects the reader's messages while it lives.
class MessageLog {
  public:
    MessageLog();
    ~MessageLog();
    const std::vector<std::string>& messages() const;
};

// Calls of the progress hook since the last Clear.
struct ProgressCall {
    unsigned long position;
    unsigned long length;
};
std::vector<ProgressCall>& ProgressCalls();

}  // namespace tide::vobject::testing
