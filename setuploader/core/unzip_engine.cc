/*
 * Checks the options and the pattern, opens the archive and refuses it if members overlap, then
 * hands each matching member to ExtractOne in directory order. ExtractOne settles name, flags and
 * method before it creates folders, and checks the data's position before it creates the file.
 * DecodeMember then runs one decoder from a MemberInput to a MemberOutput, whose length and CRC
 * decide whether the file stays. A disk error ends the run at once; other failures only set the
 * result.
 */
#include "setuploader/core/unzip_engine.h"

#include "setuploader/core/file_io.h"
#include "setuploader/core/member_decoders.h"
#include "setuploader/core/member_path.h"
#include "setuploader/core/zip_archive.h"

namespace kickoff {
namespace {

bool DecodeMember(const ZipMember& m, MemberInput& in, MemberOutput& out) {
    switch (m.method) {
        case 0:
            return CopyStored(in, out);
        case 1:
            return Unshrink(in, out);
        case 2:
        case 3:
        case 4:
        case 5:
            // Methods 2 to 5 become reduction factors 1 to 4.
            return Unreduce(in, out, m.method - 1);
        case 6:
            return Explode(in, out, m.flags);
        default:
            return Inflate(in, out);  // 8: the only other method let through
    }
}

bool Supported(uint16_t method) {
    return method <= 6 || method == 8;
}

// Creates the folders leading to the member; returns the full output path.
std::optional<NativePath> PrepareFolders(const NativePath& target,
                                         const std::vector<NativePath>& parts, bool lastIsDir) {
    NativePath path = target;
    // A file needs at least one part here, since size() - 1 would wrap on an empty list. Parts a,
    // b, c.txt make two folders; parts a, b of a directory member make both.
    size_t folders = lastIsDir ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < folders; ++i) {
        path = JoinPath(path, parts[i]);
        if (!IsDirectory(path) && !MakeDirectory(path))
            return std::nullopt;
    }
    if (!lastIsDir)
        path = JoinPath(path, parts.back());
    return path;
}

// The member's path components in the file system's own form; none when its name is not valid
// in the code its flags give.
std::optional<std::vector<NativePath>> NativeParts(const ZipMember& m,
                                                   const std::vector<std::string>& parts) {
    std::vector<NativePath> native;
    for (const std::string& part : parts) {
        auto converted = ToNativePath(part, m.IsUtf8() ? NameCode::kUtf8 : NameCode::kAnsi);
        if (!converted)
            return std::nullopt;
        native.push_back(std::move(*converted));
    }
    return native;
}

int ExtractOne(ZipArchive& zip, const ZipMember& m, const NativePath& target) {
    // The order of the checks picks the code returned: an encrypted member with an unknown method
    // gives kUnzipEncrypted, not kUnzipUnsupported.
    auto names = SafeMemberPath(m.name);
    if (!names)
        return kUnzipError;
    auto parts = NativeParts(m, *names);
    if (!parts)
        return kUnzipError;
    if (m.IsEncrypted())
        return kUnzipEncrypted;
    if (!Supported(m.method))
        return kUnzipUnsupported;
    auto path = PrepareFolders(target, *parts, m.IsDirectory());
    if (!path)
        return kUnzipDiskError;
    if (m.IsDirectory())
        return kUnzipOk;
    auto start = zip.DataOffset(m);
    if (!start)
        return kUnzipError;
    // Stored data is copied byte for byte, so unequal sizes mean a damaged header; testing this
    // before Create leaves an existing file of that name untouched.
    if (m.method == 0 && m.compressedSize != m.size)
        return kUnzipError;

    File file = File::Create(*path);
    if (!file)
        return kUnzipDiskError;
    MemberInput in(zip.file(), *start, m.compressedSize);
    MemberOutput out(file, m.size);
    bool decoded = DecodeMember(m, in, out);
    bool written = out.Flush() && file.Close();
    int result = kUnzipOk;
    // A write failure outranks bad data because only kUnzipDiskError stops the caller's loop. A
    // decoder's success is not enough: Unshrink returns true when its input simply ends early, and
    // the total and CRC tests catch that.
    if (!written)
        result = kUnzipDiskError;
    else if (!decoded || out.overlong() || out.total() != m.size || out.crc() != m.crc)
        result = kUnzipError;
    if (result != kUnzipOk)
        RemoveFile(*path);
    return result;
}

}  // namespace

int ExtractArchive(const std::string& archivePath, const std::string& pattern,
                   const std::string& options, const std::string& targetDir) {
    for (char c : options)
        if (c != 'q')
            return kUnzipBadParam;
    if (pattern.empty())
        return kUnzipBadParam;
    ZipArchive zip;
    if (int rc = zip.Open(archivePath); rc != kUnzipOk)
        return rc;
    // Members whose data share bytes (one stored block counted many times, a zip bomb) make the
    // archive untrustworthy as a whole: nothing is extracted.
    if (zip.HasOverlappingMembers())
        return kUnzipBadArchive;
    auto target = ToNativePath(targetDir, NameCode::kAnsi);
    if (!target)
        return kUnzipDiskError;
    int result = kUnzipOk;
    bool matched = false;
    for (const ZipMember& m : zip.Members()) {
        if (!MatchesPattern(pattern, m.name))
            continue;
        matched = true;
        int rc = ExtractOne(zip, m, *target);
        // Returned even when an earlier member has already set result.
        if (rc == kUnzipDiskError)
            return rc;
        // Keeps the first failure: member results 0, 2, 82 give 2.
        if (result == kUnzipOk)
            result = rc;
    }
    if (!matched && result == kUnzipOk)
        return kUnzipNoMatch;
    return result;
}

int UnzipArchive(const std::string& archivePath, const std::string& pattern,
                 const std::string& options) {
    return ExtractArchive(archivePath, pattern, options, "");
}

}  // namespace kickoff
