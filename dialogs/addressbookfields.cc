#include "dialogs/addressbookfields.h"

#include <string>
#include <vector>

#include "platform/desk/deskservices.h"
#include "platform/obj/zepservicemanager.h"

namespace {

std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos)
            return parts;
        start = end + 1;
    }
}

}  // namespace

void TwSplitFieldAssignment(const ZepString& text, ZepSequence& fieldNames,
                            ZepSequence& columnNames) {
    const std::vector<std::u16string> entries =
        text.IsEmpty() ? std::vector<std::u16string>{} : Split(text.View(), u';');
    fieldNames = ZepSequence(ZepTypeInfo::ForString(), entries.size());
    columnNames = ZepSequence(ZepTypeInfo::ForString(), entries.size());
    for (size_t i = entries.size(); i-- > 0;) {
        const std::vector<std::u16string> parts = Split(entries[i], u':');
        fieldNames.At<ZepString>(i) = ZepString(parts[0]);
        columnNames.At<ZepString>(i) = parts.size() > 1 ? ZepString(parts[1]) : ZepString();
    }
}

void AddressBookFields::getAddressBookInfo(ZepString& source, ZepSequence& fieldNames,
                                           ZepSequence& columnNames) {
    ZepRef<ZepServiceManager> manager = pobj::GlobalServiceManager();
    ZepRef<ZepInterface> service =
        manager ? manager->CreateInstance(kDeskPathSettingsService) : nullptr;
    ZepRef<DeskPathSettings> settings =
        ZepQuery<DeskPathSettings>(service.Get(), kZepIdPathSettings);
    if (!settings)
        return;
    source = settings->GetPath(kDeskSettingAddressSource);
    TwSplitFieldAssignment(settings->GetPath(kDeskSettingAddressFields), fieldNames, columnNames);
}
