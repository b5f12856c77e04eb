/*
 * Carries out three address-book commands: export writes the cards to a chosen file, import reads
 * a chosen file into the address book, and a drop takes its bytes from the arguments, without a
 * dialog. TwRegisterExchangeCommands hands TwVCardCommand to the manager, through which the
 * commands arrive. Import and drop each use a converter of their own and store cards only after
 * the parse has succeeded. Import reports failures and refused cards in message boxes, while a
 * drop ends silently.
 */
#include "exchange/commands/vcardcommands.h"

#include <filesystem>
#include <fstream>

#include "datastore/moduleresources.h"
#include "datastore/twmanager.h"
#include "exchange/vcard/vcardconverter.h"
#include "platform/base/filereplace.h"
#include "platform/obj/zepsequence.h"
#include "platform/win/uifilechooser.h"
#include "platform/win/uimessagebox.h"

namespace {

enum : uint16_t {
    kFilterVCard = 606,
    kTextNotParsed = 607,
    kTitleImport = 608,
    kTitleExport = 609,
    kTextNotStored = 641,
    kTextNotWritten = 643,
};

void Message(const ZepString& text) {
    UiMessageBox box(nullptr, kUiMessageOk | kUiMessageIconWarning, text);
    box.Execute();
}

// With 2 cards refused and 5 stored, $(COUNT) becomes 2 and $(TOTAL) becomes 7. A placeholder the
// text does not contain is skipped.
void ReportRefused(const TwVCardConverter& c) {
    if (c.GetStoreFailures() == 0)
        return;
    std::u16string text(TwModuleString(kTextNotStored).View());
    auto put = [&](std::u16string_view name, uint32_t n) {
        const std::string v = std::to_string(n);
        if (const size_t at = text.find(name); at != std::u16string::npos)
            text.replace(at, name.size(), std::u16string(v.begin(), v.end()));
    };
    put(u"$(COUNT)", c.GetStoreFailures());
    put(u"$(TOTAL)", c.GetStoreFailures() + c.GetStored());
    Message(ZepString(std::move(text)));
}

bool Choose(bool save, ZepString& path) {
    UiFileChooser dialog(nullptr, save ? UiFileChooser::kSave : UiFileChooser::kOpen);
    dialog.AddFilter(TwModuleString(kFilterVCard), u"*.vcf");
    dialog.SetText(TwModuleString(save ? kTitleExport : kTitleImport));
    if (dialog.Execute() != 1)
        return false;
    path = dialog.GetPath();
    return true;
}

void Export() {
    ZepString path;
    if (!Choose(true, path))
        return;
    TwVCardConverter c(0);
    // The cards are collected first and the file is written in one go, so a cancelled dialog costs
    // no work.
    c.ExportAddressBook();
    if (!ReplaceFileContents(std::filesystem::path(path.ToUtf8()), c.WriteMemory()))
        Message(TwModuleString(kTextNotWritten));
}

void Import() {
    ZepString path;
    if (!Choose(false, path))
        return;
    TwVCardConverter c(0);
    const std::filesystem::path source(path.ToUtf8());
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(source, error);
    std::string bytes;
    // The size is checked before the buffer is allocated. A missing, oversized, unreadable or
    // empty file leaves bytes empty and ends in the same message as a failed parse.
    if (!error && size <= c.GetLimits().maxFileBytes) {
        std::ifstream in(source, std::ios::binary);
        bytes.resize(static_cast<size_t>(size));
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
            bytes.clear();
    }
    if (bytes.empty() || !c.ParseMemory(bytes.data(), bytes.size())) {
        Message(TwModuleString(kTextNotParsed));
        return;
    }
    c.ImportAddressBook();
    ReportRefused(c);
}

// The drop's bytes; its row set is the desktop's address table (the only one this desktop
// serves), so the cards go there.
void Drop(const std::vector<DeskNamedValue>& arguments) {
    if (arguments.size() != 2)
        return;
    const ZepAny* stream = nullptr;
    bool cursor = false;
    for (const DeskNamedValue& a : arguments) {
        if (a.Name == u"vCardStream")
            stream = &a.Value;
        else if (a.Name == u"dbCursor")
            cursor = true;
    }
    // Types are compared by address, so only the byte sequence type passes; the cast of Data()
    // below relies on that.
    if (!stream || !cursor || &stream->Type() != &ZepTypeInfo::ForByte().SequenceType())
        return;
    const auto& seq = *static_cast<const ZepSequence*>(stream->Data());
    std::string bytes(seq.Length(), '\0');
    for (size_t i = 0; i < seq.Length(); ++i)
        bytes[i] = static_cast<char>(seq.At<uint8_t>(i));
    TwVCardConverter c(0);
    if (c.ParseMemory(bytes.data(), bytes.size()))
        c.ImportAddressBook();
}

}  // namespace

// The URL has to match exactly, and an unknown one is ignored without a message.
void TwVCardCommand(const ZepString& url, const std::vector<DeskNamedValue>& arguments) {
    if (url == u".zep:tw/ExportVCard")
        Export();
    else if (url == u".zep:tw/ImportVCard")
        Import();
    else if (url == u".zep:tw/DropVCard")
        Drop(arguments);
}

void TwRegisterExchangeCommands() {
    TwSetManagerCommandHandler(&TwVCardCommand);
}
