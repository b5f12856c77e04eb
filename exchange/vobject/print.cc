// The readable dump of a vObject tree, for debugging.
#include <cstdio>
#include <string>
#include <vector>

#include "exchange/vobject/vobject.h"
#include "platform/base/filereplace.h"

namespace {

void Indent(FILE* fp, int level) {
    for (int i = 0; i < level * 4; ++i)
        std::fputc(' ', fp);
}

// `s` must not be null; PrintLine passes "" for a missing string. After each newline in the text
// the next line is indented two levels deeper than the node: for a node at level 1, which starts
// at column 4, the text goes on at column 12, so it can't be taken for a property line.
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
            // The converted text is a buffer this case has to free. It may be null, hence the
            // fallback to "", and freeing null does nothing.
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
        // The stack hands back the last item pushed, so pushing in reverse prints the properties
        // in iterator order. With properties A and B, B goes in first, then A; A and its whole
        // subtree are printed before B.
        for (auto it = props.rbegin(); it != props.rend(); ++it)
            pending.push_back({*it, item.level + 1});
        // Pushed after the properties, so the nested object comes off first and its lines directly
        // follow the "[vobject]" line.
        if (item.node->valType == VCVT_VOBJECT && item.node->val.vobj)
            pending.push_back({item.node->val.vobj, item.level + 1});
    }
}

// A null `fname` makes the call do nothing.
template <typename Print>
void PrintToFile(const char* fname, Print print) {
    if (fname != nullptr)
        ReplaceFileWriting(fname, [&print](FILE* fp) {
            print(fp);
            return true;
        });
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
        // PrintTree does not follow the root's own `next`, so the list is walked here. An empty
        // list prints nothing, not even "[NULL]".
        for (VObject* o = list; o; o = o->next)
            printVObject(fp, o);
    });
}

}  // extern "C"
