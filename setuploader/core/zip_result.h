// Result codes of the ZIP extraction engine. 0 is the only success; the other values follow the
// conventional UnZip exit codes so that callers and logs read familiar numbers.
#pragma once

namespace kickoff {

enum UnzipResult : int {
    kUnzipOk = 0,
    kUnzipWarning = 1,
    kUnzipError = 2,         // a member failed: bad data, CRC mismatch, refused name
    kUnzipBadArchive = 3,    // the archive's directory is damaged, or its members overlap
    kUnzipNotZip = 9,        // the archive cannot be opened or holds no ZIP directory
    kUnzipBadParam = 10,     // unknown option letter or empty pattern
    kUnzipNoMatch = 11,      // no member matched the pattern
    kUnzipDiskError = 50,    // an output file could not be created or written
    kUnzipUnsupported = 81,  // compression method or ZIP64 not supported
    kUnzipEncrypted = 82,    // encrypted member
};

}  // namespace kickoff
