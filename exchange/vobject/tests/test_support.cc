/*
 * Wraps the C reader and writer for the tests: parsed lists go out with an owner, and buffers
 * allocated by C calls are copied into strings and freed. The error handler gets only the message,
 * so messages pass through one static vector that MessageLog objects share; a log must exist
 * before the Parse it watches, and a second log empties the first one's messages.
 */
#include "exchange/vobject/tests/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tide::vobject::testing {
namespace {

std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

void Collect(char* message) {
    Messages().push_back(message);
}

}  // namespace

ObjectList Parse(const std::string& text) {
    return ObjectList(Parse_MIME(text.data(), text.size()));
}

std::string Dump(VObject* list) {
    char* data = nullptr;
    size_t size = 0;
    // open_memstream makes `data` and `size` valid only after a flush or close, so fclose comes
    // before they are read. An empty list gives "".
    FILE* fp = open_memstream(&data, &size);
    for (; list; list = list->next)
        printVObject(fp, list);
    std::fclose(fp);
    std::string text(data, size);
    std::free(data);
    return text;
}

std::string Write(VObject* list) {
    unsigned long size = 0;
    char* text = writeMemVObjects(nullptr, &size, list);
    std::string result = text ? std::string(text, size) : std::string();
    std::free(text);
    return result;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MessageLog::MessageLog() {
    Messages().clear();
    registerMimeErrorHandler(Collect);
}
MessageLog::~MessageLog() {
    registerMimeErrorHandler(nullptr);
}
const std::vector<std::string>& MessageLog::messages() const {
    return Messages();
}

std::vector<ProgressCall>& ProgressCalls() {
    static std::vector<ProgressCall> calls;
    return calls;
}

}  // namespace tide::vobject::testing

// Takes the place of the library's do-nothing hook in the test program.
extern "C" void TwVCObjects_IndicateStatus(unsigned long position, unsigned long length) {
    auto& calls = tide::vobject::testing::ProgressCalls();
    // The cap keeps a long run of hook calls from growing the vector without end; calls after the
    // first 100000 are dropped.
    if (calls.size() < 100000)
        calls.push_back({position, length});
}
