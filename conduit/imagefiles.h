// The engine's files in the conduit's directory, per handheld database: the backup file
// (<name>.bac: a 32-bit count, then that many images in the full object form) and the
// category file (<name>.cat: one sequence of TwSyncHHCategory as the type system streams it).
// A missing file is empty; a file is replaced whole (written aside, then renamed), never left
// half-written.
//
//   std::vector<ImagePtr> images;
//   ReadBackupFile(dir / "ToDoDB.bac", TwTaskInfo::StaticClass(), images);
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <vector>

#include "conduit/imageptr.h"
#include "objectmodel/twsequence.h"

enum class FileRead { kMissing, kRead, kDamaged };

// Appends the images of the file. kDamaged when the file ends early or holds something else;
// the images read whole before the fault are kept.
FileRead ReadBackupFile(const std::filesystem::path& path, const TwObjectClass* cls,
                        std::vector<ImagePtr>& images);
bool WriteBackupFile(const std::filesystem::path& path, std::span<const ImagePtr> images);

// The journal (<name>.jnl) of a run still under way: one entry per item the run stored on the
// PC side for a handheld record (a 32-bit size, then the image in the full object form),
// appended as it happens and removed once the backup file is written. A run cut off leaves it
// behind, and the next run takes its images as last synchronised, so that those items are not
// new on both sides once more. A torn last entry is left out.
bool AppendJournalEntry(std::ostream& journal, const TwObject& image);
void ReadJournal(const std::filesystem::path& path, const TwObjectClass* cls,
                 std::vector<ImagePtr>& images);

// Fills `categories` (a sequence of TwSyncHHCategory); left empty unless the file reads whole.
FileRead ReadCategoryFile(const std::filesystem::path& path, TwSequence& categories);
bool WriteCategoryFile(const std::filesystem::path& path, const TwSequence& categories);

// Bytes of a whole file; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);
