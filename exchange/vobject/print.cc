// The readable dump of a vObject tree, for debugging.
#include <cstdio>
#include <cstdlib>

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

void PrintNode(FILE* fp, VObject* o, int level) {
    Indent(fp, level);
    std::fputs(o->name ? o->name : "", fp);
    std::fputc('=', fp);
    bool lineOpen = true;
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
            std::fputs("[vobject]\n", fp);
            if (o->val.vobj)
                PrintNode(fp, o->val.vobj, level + 1);
            lineOpen = false;
            break;
        default:
            std::fputs("[unknown]", fp);
            break;
    }
    if (lineOpen)
        std::fputc('\n', fp);
    VObjectIterator i;
    initPropIterator(&i, o);
    while (moreIteration(&i))
        PrintNode(fp, nextVObject(&i), level + 1);
}

}  // namespace

extern "C" {

void printVObject(FILE* fp, VObject* o) {
    if (o == nullptr) {
        std::fputs("[NULL]\n", fp);
        return;
    }
    PrintNode(fp, o, 0);
}

void printVObjectToFile(const char* fname, VObject* o) {
    FILE* fp = std::fopen(fname, "w");
    if (fp == nullptr)
        return;
    printVObject(fp, o);
    std::fclose(fp);
}

void printVObjectsToFile(const char* fname, VObject* list) {
    FILE* fp = std::fopen(fname, "w");
    if (fp == nullptr)
        return;
    for (; list; list = list->next)
        printVObject(fp, list);
    std::fclose(fp);
}

}  // extern "C"
