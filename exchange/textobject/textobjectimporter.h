// TwTextObjectImporter: turns the values of the text object format into objects of the type
// system. "Begin:Name" opens a block and "End:..." closes the innermost one; lines in a block
// set the property named by their key. A top-level block is a new object of the class "Tw" +
// the name without its last letter (Begin:TimeZones makes a TwTimeZone), stored at its End in
// the container "Client.Rights." + name of a data view; a nested block fills the object held
// by the property it names (a record, an optional record or a new element of a sequence of
// records). A key may carry a language suffix ("Description[01]") and then only counts in
// that language.
//
// In the object import every top-level block, whatever its name, fills one given object and
// nothing is stored.
//
//   TwTextObjectImporter importer(dataView);
//   TwReadTextObjects(importer, stream);      // textobjects.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/textobject/textobjectparser.h"
#include "objectmodel/twobject.h"
#include "objectmodel/twsequence.h"
#include "platform/base/datetime.h"
#include "platform/obj/zepstring.h"

// What the calendar import needs of a data view: the update of a container. Its exceptions
// (access denied, no such container, transport failures) pass to the import's caller.
class TwTextObjectDataView {
  public:
    // `updates` is a sequence of TwPropertySetUpdate.
    virtual void updateContainer(const ZepString& container, const ZepString& calendarUid,
                                 const TwSequence& updates) = 0;

  protected:
    ~TwTextObjectDataView() = default;
};

class TwTextObjectImporter : public TwTextObjectReceiver {
  public:
    // Blocks deeper than this are read and ignored.
    static constexpr size_t kMaxDepth = 0xFFFF;
    // The result of ParseDate and ParseTime for a text that is too short.
    static constexpr int kBadDateTime = 525;

    // The calendar import into `dataView`; language variants count when they carry
    // `languageCode` (by default the system language's).
    explicit TwTextObjectImporter(TwTextObjectDataView& dataView);
    TwTextObjectImporter(TwTextObjectDataView& dataView, std::string languageCode);
    // The object import into `target`, which stays the caller's.
    explicit TwTextObjectImporter(TwObject& target);
    TwTextObjectImporter(TwObject& target, std::string languageCode);
    TwTextObjectImporter(const TwTextObjectImporter&) = delete;
    TwTextObjectImporter& operator=(const TwTextObjectImporter&) = delete;
    ~TwTextObjectImporter();

    void AddParsedObject(const std::string& key, const TwTextObjectParameters& parameters,
                         std::string_view value, bool endsItem) override;

    // "yyyymmdd" (exactly eight digits) into the date; 0, or kBadDateTime with nothing set.
    static int ParseDate(std::string_view text, CalDate& date);
    // "hhmmss", optionally "Z" or a signed "hhmm" offset added to the time of day; 0, or
    // kBadDateTime with nothing set.
    static int ParseTime(std::string_view text, ClockTime& time);

    // The system language's code, asked of the platform once.
    static const std::string& SystemLanguageCode();

  private:
    void Begin(const TwTextObjectParameters& parameters, const ZepString& name);
    void End();
    void SetProperty(std::string_view key, std::string_view value);
    size_t Depth() const { return open_.size() + ignoredDepth_; }

    TwTextObjectDataView* dataView_ = nullptr;
    TwObject* target_ = nullptr;
    std::string languageCode_;
    // The open blocks' objects, innermost last; below them, in the calendar import, the
    // top-level object this importer made.
    std::vector<TwObject*> open_;
    TwObjectCopy topLevel_;
    // Blocks inside an ignored one (unknown class or property) are counted, not opened.
    size_t ignoredDepth_ = 0;
    ZepString container_;
    ZepString calendarUid_;
};
