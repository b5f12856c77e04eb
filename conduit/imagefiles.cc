/*
 * Moves images and category lists between objects and files by way of a memory stream with one
 * fixed stream version. Readers load the whole file before they parse it; the backup and category
 * writers replace the file only once everything has streamed without error. The journal grows by
 * appending instead, and the size before each entry lets ReadJournal take it apart again.
 */
#include "conduit/imagefiles.h"

#include <fstream>
#include <iterator>

#include "objectmodel/classstamp.h"
#include "platform/base/filereplace.h"
#include "platform/base/memorystream.h"

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

FileRead ReadBackupFile(const std::filesystem::path& path, const TwObjectClass* cls,
                        std::vector<ImagePtr>& images) {
    std::vector<uint8_t> bytes;
    // A file that exists but cannot be opened is reported as missing too, not as damaged.
    if (!std::filesystem::exists(path) || !ReadWholeFile(path, bytes))
        return FileRead::kMissing;
    MemoryStream stream(bytes);
    stream.SetVersion(kTwStreamVersion);
    const uint32_t count = stream.ReadUInt32();
    if (!stream.IsOk())
        return FileRead::kDamaged;
    for (uint32_t i = 0; i < count; ++i) {
        // Every image takes at least its class stamp and count; a count beyond what the
        // bytes can hold stops at the end.
        ImagePtr image = NewImage(cls);
        if (!image->ReadFrom(stream))
            return FileRead::kDamaged;
        images.push_back(std::move(image));
    }
    // Bytes left over after the last image mean damage, although all the counted images have been
    // appended by then.
    return stream.Position() == bytes.size() ? FileRead::kRead : FileRead::kDamaged;
}

bool WriteBackupFile(const std::filesystem::path& path, std::span<const ImagePtr> images) {
    MemoryStream stream;
    stream.SetVersion(kTwStreamVersion);
    stream.WriteUInt32(static_cast<uint32_t>(images.size()));
    // An image that fails to stream ends the write before the file is touched, so the previous
    // backup stays.
    for (const ImagePtr& image : images)
        if (!image->WriteTo(stream))
            return false;
    return stream.IsOk() && ReplaceFileContents(path, stream.Bytes());
}

FileRead ReadCategoryFile(const std::filesystem::path& path, TwSequence& categories) {
    std::vector<uint8_t> bytes;
    if (!std::filesystem::exists(path) || !ReadWholeFile(path, bytes))
        return FileRead::kMissing;
    MemoryStream stream(bytes);
    stream.SetVersion(kTwStreamVersion);
    // Parsed into a sequence of its own, so a damaged file does not leave half a list in the
    // caller's.
    TwSequence read(categories.GetElementType());
    categories.GetElementType()->GetSequenceType()->Read(&read, stream);
    if (!stream.IsOk())
        return FileRead::kDamaged;
    categories.Assign(read);
    return FileRead::kRead;
}

bool WriteCategoryFile(const std::filesystem::path& path, const TwSequence& categories) {
    MemoryStream stream;
    stream.SetVersion(kTwStreamVersion);
    categories.GetElementType()->GetSequenceType()->Write(&categories, stream);
    return stream.IsOk() && ReplaceFileContents(path, stream.Bytes());
}

bool AppendJournalEntry(std::ostream& out, const TwObject& image) {
    // The image is streamed aside first: its size has to precede it, and an image that fails adds
    // nothing to the journal.
    MemoryStream stream;
    stream.SetVersion(kTwStreamVersion);
    if (!image.WriteTo(stream))
        return false;
    const std::vector<uint8_t>& bytes = stream.Bytes();
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    // Low byte first, as ReadJournal puts it together: 300 bytes give 2C 01 00 00.
    const uint8_t head[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    // Hands the entry on at once rather than leaving it in the stream's buffer, where a run cut
    // off later would lose it.
    out.flush();
    return static_cast<bool>(out);
}

void ReadJournal(const std::filesystem::path& path, const TwObjectClass* cls,
                 std::vector<ImagePtr>& images) {
    std::vector<uint8_t> bytes;
    if (!std::filesystem::exists(path) || !ReadWholeFile(path, bytes))
        return;
    size_t at = 0;
    // The position never passes the end, so the unsigned subtraction cannot wrap; fewer than four
    // remaining bytes end the loop.
    while (bytes.size() - at >= 4) {
        const uint32_t size = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                              uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
        at += 4;
        // Compared with what remains, so a huge size cannot overflow a sum. In a file of 100 bytes
        // with the position at 64, a size of 40 exceeds the 36 left, and reading stops with the
        // earlier entries kept.
        if (size > bytes.size() - at)
            return;  // torn
        MemoryStream stream(
            std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(at),
                                 bytes.begin() + static_cast<ptrdiff_t>(at + size)));
        stream.SetVersion(kTwStreamVersion);
        // Moved on before parsing, so an entry that does not parse, or does not use up its size
        // exactly, is skipped and the next one is still read.
        at += size;
        ImagePtr image = NewImage(cls);
        if (image->ReadFrom(stream) && stream.Position() == size)
            images.push_back(std::move(image));
    }
}
