// Nodes of the vObject tree: creation, values, properties, lists and iteration.
#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exchange/vobject/mime_internal.h"
#include "exchange/vobject/vobject.h"

namespace {

// Frees an owned value; a nested node is handed to `pending` instead, so freeing never recurses.
void FreeValue(VObject* o, std::vector<VObject*>& pending) {
    // `val` holds one value at a time, so the owned buffers can be released through `any`
    // whichever member set them; numbers own nothing.
    switch (o->valType) {
        case VCVT_STRINGZ:
        case VCVT_USTRINGZ:
        case VCVT_RAW:
            std::free(o->val.any);
            break;
        case VCVT_VOBJECT:
            if (o->val.vobj)
                pending.push_back(o->val.vobj);
            break;
        default:
            break;
    }
    // The node forgets its value, so no later pass can free the same buffer again.
    o->valType = VCVT_NOVALUE;
    o->val.any = nullptr;
}

// Frees the nodes given and everything they own, depth-first with an explicit stack: a dotted
// name with many groups makes a deep chain, and freeing must not overflow the call stack.
void FreeAll(std::vector<VObject*>& pending) {
    while (!pending.empty()) {
        VObject* o = pending.back();
        pending.pop_back();
        // `props` points at the last property of a ring, so `last->next` is the first. The whole
        // ring is pushed before any of its nodes is popped and freed, so no `next` is read from
        // freed memory.
        if (VObject* last = o->props) {
            VObject* p = last->next;
            for (;;) {
                VObject* following = p->next;
                pending.push_back(p);
                if (p == last)
                    break;
                p = following;
            }
        }
        FreeValue(o, pending);
        deleteVObject(o);
    }
}

char16_t* DupUString(const char16_t* s) {
    // Room for the terminator is included: two characters give n = 3, and 6 bytes are copied.
    size_t n = static_cast<size_t>(uStrLen(s)) + 1;
    auto* t = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
    if (t)
        std::memcpy(t, s, n * sizeof(char16_t));
    return t;
}

}  // namespace

VObject* tide::vobject::DataSizeOf(VObject* o) {
    VObjectIterator i;
    initPropIterator(&i, o);
    while (moreIteration(&i)) {
        VObject* p = nextVObject(&i);
        // Both number types count: setValueWithSize_ stores an unsigned long, while
        // setVObjectIntegerValue leaves an unsigned int.
        if (p->name && strcasecmp(p->name, VCDataSizeProp) == 0 &&
            (p->valType == VCVT_ULONG || p->valType == VCVT_UINT)) {
            return p;
        }
    }
    return nullptr;
}

extern "C" {

// The node takes over the caller's reference to the interned name; deleteVObject gives it back
// through unUseStr.
VObject* newVObject_(const char* internedName) {
    auto* o = static_cast<VObject*>(std::calloc(1, sizeof(VObject)));
    if (o)
        o->name = internedName;
    return o;
}

VObject* newVObject(const char* name) {
    return newVObject_(lookupStr(name));
}

// Frees the node and its name reference only. Properties and value are left alone, which is why
// FreeAll deals with them first.
void deleteVObject(VObject* o) {
    if (o == nullptr)
        return;
    unUseStr(o->name);
    std::free(o);
}

// Frees the whole tree below `o` but doesn't unlink `o` from a ring or list that holds it.
void cleanVObject(VObject* o) {
    if (o == nullptr)
        return;
    std::vector<VObject*> pending{o};
    FreeAll(pending);
}

// Takes a null-ended list as addList builds it, not a property ring, whose `next` would lead back
// to a freed node.
void cleanVObjects(VObject* list) {
    std::vector<VObject*> pending;
    while (list) {
        VObject* next = list->next;
        pending.push_back(list);
        FreeAll(pending);
        list = next;
    }
}

const char* vObjectName(VObject* o) {
    return o->name;
}
void setVObjectName(VObject* o, const char* internedName) {
    o->name = internedName;
}
unsigned int vObjectValueType(VObject* o) {
    return o->valType;
}

const char* vObjectStringZValue(VObject* o) {
    return o->val.strs;
}

// Takes ownership of `s`, which must come from malloc and must not be the string the node already
// holds, since that one is freed first.
void setVObjectStringZValue_(VObject* o, const char* s) {
    if (o->valType == VCVT_STRINGZ)
        std::free(const_cast<char*>(o->val.strs));
    o->val.strs = s;
    o->valType = VCVT_STRINGZ;
}

// The copy is made before the old string goes, so `s` may be the node's own value; if copying
// fails, the old value stays.
void setVObjectStringZValue(VObject* o, const char* s) {
    char* copy = dupStr(s, 0);
    if (copy)
        setVObjectStringZValue_(o, copy);
}

const char16_t* vObjectUStringZValue(VObject* o) {
    return o->val.ustrs;
}

void setVObjectUStringZValue_(VObject* o, const char16_t* s) {
    if (o->valType == VCVT_USTRINGZ)
        std::free(const_cast<char16_t*>(o->val.ustrs));
    o->val.ustrs = s;
    o->valType = VCVT_USTRINGZ;
}

void setVObjectUStringZValue(VObject* o, const char16_t* s) {
    char16_t* copy = DupUString(s);
    if (copy)
        setVObjectUStringZValue_(o, copy);
}

unsigned int vObjectIntegerValue(VObject* o) {
    return o->val.i;
}

void setVObjectIntegerValue(VObject* o, unsigned int i) {
    // Clears the wider member first, so no bytes of an earlier value remain beside the int.
    o->val.l = 0;
    o->val.i = i;
    o->valType = VCVT_UINT;
}

unsigned long vObjectLongValue(VObject* o) {
    return o->val.l;
}

void setVObjectLongValue(VObject* o, unsigned long l) {
    o->val.l = l;
    o->valType = VCVT_ULONG;
}

void* vObjectAnyValue(VObject* o) {
    return o->val.any;
}

void setVObjectAnyValue(VObject* o, void* t) {
    o->val.any = t;
    o->valType = VCVT_RAW;
}

VObject* vObjectVObjectValue(VObject* o) {
    return o->val.vobj;
}

// `p` now belongs to `o` and is freed with it, so it must not hang in another tree as well.
void setVObjectVObjectValue(VObject* o, VObject* p) {
    o->val.vobj = p;
    o->valType = VCVT_VOBJECT;
}

// Takes over `val`, a malloc block, and records its length in a property of `prop` itself, where
// DataSizeOf finds it. Use it once per property: a second call would add another count behind the
// first.
VObject* setValueWithSize_(VObject* prop, void* val, unsigned int size) {
    setVObjectAnyValue(prop, val);
    VObject* count = addProp(prop, VCDataSizeProp);
    if (count)
        setVObjectLongValue(count, size);
    return prop;
}

VObject* setValueWithSize(VObject* prop, void* val, unsigned int size) {
    // malloc(0) may return null, which would look like a failure, so an empty value still gets one
    // byte.
    void* copy = std::malloc(size ? size : 1);
    if (copy == nullptr) {
        // Without a copy the recorded size drops to 0, so it never promises bytes that aren't
        // there.
        size = 0;
    } else if (size) {
        std::memcpy(copy, val, size);
    }
    return setValueWithSize_(prop, copy, size);
}

VObject* addVObjectProp(VObject* o, VObject* p) {
    if (o == nullptr || p == nullptr)
        return nullptr;
    // With A, B, C in the ring, `props` is C and C's next is A. Adding D sets D's next to A, C's
    // next to D and `props` to D, so appending needs no walk and insertion order is kept.
    if (o->props) {
        p->next = o->props->next;
        o->props->next = p;
    } else {
        p->next = p;
    }
    o->props = p;
    return p;
}

VObject* addProp(VObject* o, const char* id) {
    return addVObjectProp(o, newVObject(id));
}

VObject* addProp_(VObject* o, const char* internedId) {
    return addVObjectProp(o, newVObject_(internedId));
}

// Splits a dotted name. "a.b.TEL" adds TEL to `o`, gives TEL a grouping property with value "b",
// and gives that one a grouping property with value "a". The TEL node is returned, not the groups.
VObject* addGroup(VObject* o, const char* g) {
    const char* dot = std::strrchr(g, '.');
    if (dot == nullptr)
        return addProp_(o, lookupProp(g));
    VObject* named = addProp_(o, lookupProp(dot + 1));
    // Groups from the innermost outward, each a "Grouping" property of the previous one.
    VObject* holder = named;
    const char* end = dot;
    while (holder) {
        const char* start = end;
        while (start > g && start[-1] != '.')
            --start;
        // setVObjectStringZValue passes length 0 to copy a whole string, so an empty group, as in
        // ".TEL", must not pass 0 with a pointer into `g`.
        char* group =
            end > start ? dupStr(start, static_cast<unsigned>(end - start)) : dupStr("", 0);
        if (group == nullptr)
            break;
        holder = addProp(holder, VCGroupingProp);
        if (holder) {
            // The value is a copy, so the interned spelling is released again at once.
            const char* canonical = group[0] ? lookupProp_(group) : nullptr;
            setVObjectStringZValue(holder, canonical ? canonical : group);
            unUseStr(canonical);
        }
        std::free(group);
        if (start == g)
            break;
        // Steps onto the dot before this group, which is where the next group outward ends.
        end = start - 1;
    }
    return named;
}

// The text is stored as a wide string, so read it back with vObjectUStringZValue. If the
// conversion fails, the property stays without a value.
VObject* addPropValue(VObject* o, const char* id, const char* val) {
    VObject* p = addProp(o, id);
    if (p) {
        char16_t* u = fakeUnicode(val, nullptr);
        if (u)
            setVObjectUStringZValue_(p, u);
    }
    return p;
}

// The property takes over `val` despite the const, so it must come from malloc; on a null return
// it still belongs to the caller.
VObject* addPropSizedValue_(VObject* o, const char* id, const char* val, unsigned int size) {
    VObject* p = addProp(o, id);
    if (p)
        setValueWithSize_(p, const_cast<char*>(val), size);
    return p;
}

VObject* addPropSizedValue(VObject* o, const char* id, const char* val, unsigned int size) {
    VObject* p = addProp(o, id);
    if (p)
        setValueWithSize(p, const_cast<char*>(val), size);
    return p;
}

// Looks at direct properties only, ignoring case, and returns the earliest added when a name
// repeats.
VObject* isAPropertyOf(VObject* o, const char* id) {
    VObjectIterator i;
    initPropIterator(&i, o);
    while (moreIteration(&i)) {
        VObject* p = nextVObject(&i);
        if (p->name && strcasecmp(p->name, id) == 0)
            return p;
    }
    return nullptr;
}

int getPropCount(VObject* o) {
    int n = 0;
    VObjectIterator i;
    initPropIterator(&i, o);
    while (moreIteration(&i)) {
        nextVObject(&i);
        ++n;
    }
    return n;
}

// Lists end in null while property rings close on themselves. Both use `next`, so a node can be in
// only one of them at a time.
void addList(VObject** list, VObject* o) {
    o->next = nullptr;
    VObject** tail = list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = o;
}

VObject* nextVObjectInList(VObject* o) {
    return o->next;
}

void initPropIterator(VObjectIterator* i, VObject* o) {
    // `start` is the last property and a null `next` means not started; a null or empty node gives
    // a walk with no steps.
    i->start = o ? o->props : nullptr;
    i->next = nullptr;
}

void initVObjectIterator(VObjectIterator* i, VObject* o) {
    // The walk begins at the node after `o` and ends with `o`, so `o` must sit in a closed ring.
    i->start = o;
    i->next = nullptr;
}

int moreIteration(VObjectIterator* i) {
    // The walk is over once the node last returned is `start`. A lone property points to itself,
    // so the null test is what lets it be returned once.
    return i->start && (i->next == nullptr || i->next != i->start);
}

VObject* nextVObject(VObjectIterator* i) {
    if (!moreIteration(i))
        return nullptr;
    // For A, B, C, `start` is C: the first call returns C's next, A, then come B and C. Each step
    // reads the node returned before, so that node must not be freed during the walk.
    i->next = (i->next ? i->next : i->start)->next;
    return i->next;
}

}  // extern "C"
