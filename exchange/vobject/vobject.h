// vObject tree: vCalendar 1.0 and vCard 2.1 data held as named nodes.
//
// Every object, property and parameter is one VObject. A node's properties form a circular
// chain whose `props` field points at the last one, so iteration starts at last->next and
// yields insertion order. Names are interned in a process-wide string table; property names
// go through a canonical table ("dtstart" becomes "DTSTART", "CID" becomes "CONTENT-ID").
//
//   VObject* cal = newVObject("VCALENDAR");
//   VObject* ev = addProp(cal, "VEVENT");
//   addPropValue(ev, "SUMMARY", "Lunch");
//   VObjectIterator it;
//   initPropIterator(&it, ev);
//   while (moreIteration(&it)) { VObject* p = nextVObject(&it); ... }
//   cleanVObject(cal);
//
// The library keeps all its state in process-wide variables and takes no lock: one thread at
// a time. Every function is exported with C linkage under its plain name.
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Kinds of value a node may hold.
enum {
    VCVT_NOVALUE = 0,
    VCVT_STRINGZ = 1,   // 8-bit zero-terminated text, owned
    VCVT_USTRINGZ = 2,  // 16-bit zero-terminated text, owned
    VCVT_UINT = 3,
    VCVT_ULONG = 4,
    VCVT_RAW = 5,      // raw bytes, owned; the count is the property "DATASIZE"
    VCVT_VOBJECT = 6,  // a nested node, owned
};

typedef struct VObject VObject;

struct VObject {
    VObject* next;     // next top-level object, or next node of the property chain
    const char* name;  // interned
    VObject* props;    // LAST node of the property chain, or null
    uint16_t valType;  // one of the VCVT_ kinds
    union {
        const char* strs;
        const char16_t* ustrs;
        unsigned int i;
        unsigned long l;
        void* any;
        VObject* vobj;
    } val;
};

typedef struct VObjectIterator {
    VObject* start;
    VObject* next;  // null before the first step
} VObjectIterator;

// Well-known names.
#define VCGroupingProp "Grouping"
#define VCDataSizeProp "DATASIZE"

// Nodes.
VObject* newVObject(const char* name);
VObject* newVObject_(const char* internedName);
void deleteVObject(VObject* o);     // the node alone
void cleanVObject(VObject* o);      // the node, its properties and its owned value
void cleanVObjects(VObject* list);  // every node of a top-level list

const char* vObjectName(VObject* o);
void setVObjectName(VObject* o, const char* internedName);
unsigned int vObjectValueType(VObject* o);

// Values. The getters return the stored word whatever the kind.
const char* vObjectStringZValue(VObject* o);
void setVObjectStringZValue(VObject* o, const char* s);   // copies
void setVObjectStringZValue_(VObject* o, const char* s);  // takes over a dupStr block
const char16_t* vObjectUStringZValue(VObject* o);
void setVObjectUStringZValue(VObject* o, const char16_t* s);
void setVObjectUStringZValue_(VObject* o, const char16_t* s);
unsigned int vObjectIntegerValue(VObject* o);
void setVObjectIntegerValue(VObject* o, unsigned int i);
unsigned long vObjectLongValue(VObject* o);
void setVObjectLongValue(VObject* o, unsigned long l);
void* vObjectAnyValue(VObject* o);
void setVObjectAnyValue(VObject* o, void* t);
VObject* vObjectVObjectValue(VObject* o);
void setVObjectVObjectValue(VObject* o, VObject* p);
// Raw bytes with a "DATASIZE" property; the plain form copies, the "_" form takes over.
VObject* setValueWithSize(VObject* prop, void* val, unsigned int size);
VObject* setValueWithSize_(VObject* prop, void* val, unsigned int size);

// Properties.
VObject* addVObjectProp(VObject* o, VObject* p);
VObject* addProp(VObject* o, const char* id);
VObject* addProp_(VObject* o, const char* internedId);
// "g1.g2.NAME": adds NAME with a "Grouping" chain g2, then g1; returns the NAME property.
VObject* addGroup(VObject* o, const char* g);
VObject* addPropValue(VObject* o, const char* id, const char* val);  // value widened to 16 bits
VObject* addPropSizedValue_(VObject* o, const char* id, const char* val, unsigned int size);
VObject* addPropSizedValue(VObject* o, const char* id, const char* val, unsigned int size);
VObject* isAPropertyOf(VObject* o, const char* id);  // first property of that name, any case
int getPropCount(VObject* o);

// Lists and iteration.
void addList(VObject** list, VObject* o);
VObject* nextVObjectInList(VObject* o);
void initPropIterator(VObjectIterator* i, VObject* o);
void initVObjectIterator(VObjectIterator* i, VObject* o);
int moreIteration(VObjectIterator* i);
VObject* nextVObject(VObjectIterator* i);

// Strings. Interned strings are shared; each lookup holds one use.
const char* lookupStr(const char* s);
void unUseStr(const char* s);
void cleanStrTbl(void);  // frees every entry, also those in use: for the end of the process
const char* lookupProp(const char* str);         // canonical interned name; sets fieldedProp
const char* lookupProp_(const char* str);        // the same, leaving fieldedProp alone
char* dupStr(const char* s, unsigned int size);  // size 0: the string's length
void deleteStr(const char* p);
// 16-bit copies: each byte widened, LF as U+2028, CR as U+2029; and back.
char16_t* fakeUnicode(const char* ps, int* bytes);
char* fakeCString(const char16_t* u);
int uStrLen(const char16_t* u);

// The field cursor: the field names of the last property looked up (null-terminated list).
extern const char** fieldedProp;

// Debug listing.
void printVObject(FILE* fp, VObject* o);
void printVObjectToFile(const char* fname, VObject* o);
void printVObjectsToFile(const char* fname, VObject* list);

#ifdef __cplusplus
}
#endif
