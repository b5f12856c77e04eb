// Entry points of the vObject reader and its error reporting.
#include <climits>
#include <cstdio>
#include <string>

#include "exchange/vobject/mime_internal.h"
#include "exchange/vobject/vobject_mime.h"

namespace tide::vobject {

// Turns vObject text from memory, an open file or a named file into an object tree that the caller
// receives. The lexer and parser work on shared state, so initLex must run before ParseAndTake,
// which empties the shared result slot and frees the lexer's buffers. Errors go to one
// process-wide handler and are dropped when none is registered.
VObject*& ParseResult();

namespace {

MimeErrorHandler& Handler() {
    static MimeErrorHandler handler = nullptr;
    return handler;
}

// Runs the parser over what initLex set up and hands out the result; nothing on failure.
VObject* ParseAndTake() {
    int status = mime_parse();
    VObject* result = ParseResult();
    // The slot is emptied before the status is looked at, so a later parse can't find a tree that
    // was handed out or freed here.
    ParseResult() = nullptr;
    FreeLexBuffers();
    if (status != 0) {
        cleanVObjects(result);
        return nullptr;
    }
    return result;
}

}  // namespace

void ReportPlainError(const std::string& message) {
    if (MimeErrorHandler handler = Handler()) {
        // The handler gets a writable copy that lives only until the call returns.
        std::string text = message;
        handler(text.data());
    }
}

void ReportError(const std::string& message) {
    ReportError(message, mime_lineNum);
}

void ReportError(const std::string& message, int line) {
    if (Handler())
        ReportPlainError(message + " at line " + std::to_string(line));
}

}  // namespace tide::vobject

using namespace tide::vobject;

extern "C" {

void registerMimeErrorHandler(MimeErrorHandler handler) {
    Handler() = handler;
}

VObject* Parse_MIME(const char* input, unsigned long len) {
    initLex(input, len, nullptr);
    return ParseAndTake();
}

VObject* Parse_MIME_FromFile(FILE* file) {
    if (file == nullptr)
        return nullptr;
    long start = std::ftell(file);
    initLex(nullptr, ULONG_MAX, file);
    VObject* result = ParseAndTake();
    // A stream that can't be positioned gives a start of -1 and stays where reading ended.
    if (result == nullptr && start >= 0)
        std::fseek(file, start, SEEK_SET);
    return result;
}

VObject* Parse_MIME_FromFileName(const char* fname) {
    FILE* file = fname ? std::fopen(fname, "r") : nullptr;
    if (file == nullptr) {
        ReportPlainError(std::string("can't open file '") + (fname ? fname : "") +
                         "' for reading\n");
        return nullptr;
    }
    VObject* result = Parse_MIME_FromFile(file);
    std::fclose(file);
    return result;
}

void Parse_Debug(const char*) {}

}  // extern "C"
