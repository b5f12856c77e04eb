// The readable dump of a vObject tree, for debugging.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/vobject/vobject.h"

namespace {

void Indent(FILE* fp, int level) {
    for (int i = 0; i < level * 4; ++i)
        std::fputc(' ', fp);
}

void PrintText(FILE* fp, const char* s, int level) {
    std::fputc('"', fp);
    for (; *s; ++s) {
        std::fputc(*s, fp);
        if (*s == '\n')
            Indent(fp, level + 2);
    }
    std::fputc('"', fp);
}

// One line of the listing; a nested object's lines follow from the caller's loop.
void PrintLine(FILE* fp, VObject* o, int level) {
    Indent(fp, level);
    std::fputs(o->name ? o->name : "", fp);
    std::fputc('=', fp);
    switch (o->valType) {
        case VCVT_NOVALUE:
            std::fputs("[none]", fp);
            break;
        case VCVT_STRINGZ:
            PrintText(fp, o->val.strs ? o->val.strs : "", level);
            break;
        case VCVT_USTRINGZ: {
            char* s = fakeCString(o->val.ustrs);
            PrintText(fp, s ? s : "", level);
            std::free(s);
            break;
        }
        case VCVT_UINT:
            std::fprintf(fp, "%u", o->val.i);
            break;
        case VCVT_ULONG:
            std::fprintf(fp, "%lu", o->val.l);
            break;
        case VCVT_RAW:
            std::fputs("[raw data]", fp);
            break;
        case VCVT_VOBJECT:
            std::fputs("[vobject]", fp);
            break;
        default:
            std::fputs("[unknown]", fp);
            break;
    }
    std::fputc('\n', fp);
}

// Depth-first with an explicit stack: trees from outside text can be deep (dotted group names).
void PrintTree(FILE* fp, VObject* root) {
    struct Item {
        VObject* node;
        int level;
    };
    std::vector<Item> pending{{root, 0}};
    std::vector<VObject*> props;
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        PrintLine(fp, item.node, item.level);
        props.clear();
        VObjectIterator i;
        initPropIterator(&i, item.node);
        while (moreIteration(&i))
            props.push_back(nextVObject(&i));
        for (auto it = props.rbegin(); it != props.rend(); ++it)
            pending.push_back({*it, item.level + 1});
        if (item.node->valType == VCVT_VOBJECT && item.node->val.vobj)
            pending.push_back({item.node->val.vobj, item.level + 1});
    }
}

// Writes into a new file beside `fname` and renames it over `fname` only once all of it is
// written, so a failed write leaves the earlier file whole and no cut-off copy behind.
template <typename Print>
void PrintToFile(const char* fname, Print print) {
    if (fname == nullptr)
        return;
    std::string target = fname;
    if (char* real = realpath(fname, nullptr)) {  // replace the file a link points at, not the link
        target = real;
        std::free(real);
    }
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = target + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return;
    }
    if (fd < 0)
        return;
    struct stat earlier;
    if (stat(target.c_str(), &earlier) == 0)
        fchmod(fd, earlier.st_mode & 07777);
    FILE* fp = fdopen(fd, "w");
    if (fp == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return;
    }
    print(fp);
    bool written = std::fflush(fp) == 0 && !std::ferror(fp) && fsync(fileno(fp)) == 0;
    written = std::fclose(fp) == 0 && written;
    if (!written || std::rename(temp.c_str(), target.c_str()) != 0)
        unlink(temp.c_str());
}

}  // namespace

extern "C" {

void printVObject(FILE* fp, VObject* o) {
    if (o == nullptr) {
        std::fputs("[NULL]\n", fp);
        return;
    }
    PrintTree(fp, o);
}

void printVObjectToFile(const char* fname, VObject* o) {
    PrintToFile(fname, [o](FILE* fp) { printVObject(fp, o); });
}

void printVObjectsToFile(const char* fname, VObject* list) {
    PrintToFile(fname, [list](FILE* fp) {
        for (VObject* o = list; o; o = o->next)
            printVObject(fp, o);
    });
}

}  // extern "C"
