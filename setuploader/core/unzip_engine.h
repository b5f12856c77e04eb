// The ZIP extraction engine of the setup loader: extracts the members of an archive that match a
// file pattern into a folder, creating subfolders as the member names ask. Methods: stored,
// shrunk, reduced (1-4), imploded and deflated. Each member's length and CRC-32 are checked; a
// member that fails leaves no file behind, and no name can write outside the target folder.
// Names flagged UTF-8 are made as such (through the wide file API on Windows), others in the
// ANSI code page. An archive whose members share bytes (a zip bomb) is refused whole.
//
//   int rc = kickoff::UnzipArchive("setup.zip", "*.*", "qq");  // into the current directory
//   if (rc != kickoff::kUnzipOk) ...
#pragma once

#include <string>

#include "setuploader/core/zip_result.h"

namespace kickoff {

// options: letters; 'q' (quiet) is accepted any number of times, anything else is kUnzipBadParam.
// Returns a UnzipResult: the first failure met, extraction going on with the other members
// unless an output cannot be written.
int ExtractArchive(const std::string& archivePath, const std::string& pattern,
                   const std::string& options, const std::string& targetDir);

// The engine as the loader calls it: into the current directory.
int UnzipArchive(const std::string& archivePath, const std::string& pattern,
                 const std::string& options);

}  // namespace kickoff
