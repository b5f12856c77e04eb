// TwHelpIdRegistry: the map from help keys to the 16-bit help ids that windows carry. Keys are
// stable texts: a control's help key ("TaskDialog/Details/KelEditControl(Subject)", built by
// the control), a command text, or whatever the host asks GetHelpId for. Unknown keys answer 0.
//
// The process registry (Instance) is read once from twhelp.hid in the configuration
// directory. That file is written by the generation run of application mode 2: a registry
// built with the generation flag reads the previous twhelp.all, gives every key met in
// twhelp.add, in the help-generation roots and in the commands of the menus and tool boxes of
// the resource module an id (36168 and up;
// known keys keep theirs), writes all entries to twhelp.all and the ones met this run to
// twhelp.hid.
//
// File format (twhelp.hid, twhelp.all): one entry a line, the key, one blank, the id in
// decimal, a line feed. Keys hold no blanks.
//
//   TwHelpIdRegistry::Instance().Lookup(u"TaskDialog");    // 0 when unknown
//   TwHelpIdRegistry generation(true, configDir);
//   generation.GenerateIds(*module);
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/obj/zepstring.h"

class KelControl;
class ResourceManager;
class UiCommandMenu;

struct TwHelpIdEntry {
    ZepString key;
    uint16_t id = 0;
    // Met during the current generation run.
    bool seen = false;
};

class TwHelpIdRegistry {
  public:
    static constexpr uint16_t kFirstId = 36168;
    // One past the last id given.
    static constexpr uint16_t kEndId = 37167;

    // The process registry, built on first use from twhelp.hid in the configuration directory
    // (an empty registry when the file is missing). Never rebuilt.
    static TwHelpIdRegistry& Instance();
    // The directory the registry files live in; set by the module start before the first
    // Instance(). Empty: the current directory.
    static void SetConfigDirectory(std::filesystem::path directory);
    static std::filesystem::path ConfigDirectory();

    // Reads twhelp.hid (with `generation`, twhelp.all) of `directory` when it exists.
    TwHelpIdRegistry(bool generation, const std::filesystem::path& directory);
    TwHelpIdRegistry(const TwHelpIdRegistry&) = delete;
    TwHelpIdRegistry& operator=(const TwHelpIdRegistry&) = delete;

    uint16_t Lookup(const ZepString& key) const;
    const TwHelpIdEntry* Find(const ZepString& key) const;
    size_t Count() const { return entries_.size(); }
    // In the order they were added.
    const std::vector<TwHelpIdEntry>& Entries() const { return entries_; }
    const std::filesystem::path& GetFilePath() const { return path_; }

    // Nothing for an empty key or one holding a blank or line feed (the file format cannot
    // hold it); a known key gets the seen flag, a new one the next free id.
    void AddKey(const ZepString& key, bool seen);
    // Adds `key` with `id` unless the key is known; the id counts as used either way.
    void AddEntry(const ZepString& key, uint16_t id, bool seen = false);
    // The lowest unused id from the counter on, wrapping once; 36168 when all are used.
    uint16_t NextFreeId();
    // The command of every item of the menu tree, the last first.
    void AddMenu(const UiCommandMenu& menu);
    // The keys of the control and its descendants whose windows carry help ids.
    void AddControlTree(const KelControl& control);

    // The generation run over the resource module; false when a registry file could not be
    // written (the other files are then left as they were).
    bool GenerateIds(const ResourceManager& resources,
                     const std::filesystem::path& addFile = "twhelp.add");

    // Reads entry lines; lines without a key or whose id is not a number from 1 to 65535 are
    // passed over.
    void ReadFile(std::istream& in);
    void WriteFile(std::ostream& out, bool seenOnly) const;
    // Reads the keys of twhelp.add, one a line, as seen.
    void ReadAddFile(std::istream& in);

    // Forgets every entry (tests of the process registry).
    void Clear();

  private:
    bool WriteFileAt(const std::filesystem::path& path, bool seenOnly) const;

    std::vector<TwHelpIdEntry> entries_;
    std::unordered_map<ZepString, size_t> index_;
    std::set<uint16_t> used_;
    uint16_t next_ = kFirstId;
    std::filesystem::path path_;
};

// The help-id generation of application mode 2, run by the module start: a generation
// registry over the configuration directory walks `resources` and writes the files. False
// when the application runs in another mode (nothing is done) or a file could not be written.
bool TwGenerateHelpIds(const ResourceManager& resources);

// The help id of an 8-bit (UTF-8) key in the process registry; 0 when unknown.
extern "C" __attribute__((visibility("default"))) uint16_t GetHelpId(const char* key);
