// How an explorer node describes itself to the desktop: TwExplorerContentProperties, read and
// written by name through the node's property set. Two members mirror structures of the desktop
// framework member for member: ContentType (the node's content type: two texts) and SortingInfo
// (one sort key: a property name and a flag). NewChild and DeleteMe serve as a mailbox through
// which a node tells the desktop of a child that appeared or went.
//
//   TwExplorerContentProperties node;
//   node.ContentType.type = u"application/x-schedule-servers";
//   node.Sorting.InsertCopy(0, &key);   // key: a TwSortingInfo {u"Title", true}
#pragma once

#include "objectmodel/numerictypes.h"
#include "objectmodel/twrecordclass.h"
#include "objectmodel/twsequence.h"

// The desktop's content-type structure.
struct TwContentType {
    ZepString type;     // "application/x-schedule-servers", ...
    ZepString subType;  // empty in every node of this system
    friend bool operator==(const TwContentType&, const TwContentType&) = default;
};

// The desktop's sorting structure.
struct TwSortingInfo {
    ZepString name;     // property to sort by ("MessageId", "Title")
    bool flag = false;  // every key this system makes sets it explicitly
    friend bool operator==(const TwSortingInfo&, const TwSortingInfo&) = default;
};

// The desktop framework's descriptions of the two structures.
const ZepTypeInfo& TwContentTypeReflection();
const ZepTypeInfo& TwSortingInfoReflection();

// Shared part of the two descriptors: values of a C++ type T made, copied and compared as
// such and passed to the platform as a copy typed with its reflection.
template <class T>
class TwStructType : public TwType {
  public:
    void Construct(void* place) const override { new (place) T(); }
    void Destruct(void* place) const override { static_cast<T*>(place)->~T(); }
    void Copy(const void* source, void* destination) const override {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    }
    size_t GetSize() const override { return sizeof(T); }
    bool Equals(const void* a, const void* b) const override {
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }
    const ZepTypeInfo* GetReflection() const override { return &reflection_; }
    void ToPlatformAny(ZepAny& out, const void* value) const override;
    void FromPlatformAny(TwAny& out, const ZepAny& in) const override;

  protected:
    TwStructType(const char16_t* name, const ZepTypeInfo& reflection)
        : TwType(ZepString(name), kTwKindSimple), reflection_(reflection) {}

  private:
    const ZepTypeInfo& reflection_;
};

class TwContentTypeType final : public TwStructType<TwContentType> {
  public:
    static TwContentTypeType* Instance();
    // The first text, then the second, each in the object stream's string form.
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;

  private:
    TwContentTypeType();
};

class TwSortingInfoType final : public TwStructType<TwSortingInfo> {
  public:
    static TwSortingInfoType* Instance();
    // The name in the string form, then the flag as one byte.
    void Write(const void* value, DataStream& stream) const override;
    void Read(void* value, DataStream& stream) const override;

  private:
    TwSortingInfoType();
};

class TwExplorerContentProperties : public TwObject {
    TW_RECORD_CLASS(TwExplorerContentProperties)
  public:
    static constexpr int32_t kDefaultMaskColor = 0x00FF00FF;
    static void RegisterProperties(TwObjectClass& c);

    TwExplorerContentProperties();

    TwBool IsFolder = 0;
    TwBool HasFolder = 0;                   // the node lists children
    int32_t MaskColor = kDefaultMaskColor;  // image colour that counts as transparent
    ZepString OwnURL;
    ZepString Rename;    // property a rename changes ("Title"); empty: not renamable
    TwSequence Sorting;  // SortingInfo: sort keys of the children
    ZepString TargetFrames;
    ZepString Title;
    TwContentType ContentType;
    ZepString DeleteMe;  // mailbox: relative URL of a child that went
    ZepString NewChild;  // mailbox: relative URL of a child that appeared
    ZepString MessageId{u"0"};
    ZepString ViewDescription;  // "LumavoxIcon;" + image resource number
};
