/*
 * Runs named end-to-end scenarios against a data source setup library and compares what it leaves
 * in the registry and the ini files with what is expected. RunScenario picks a scenario by name.
 * The scenario clears old entries, registers a driver, then sends add, configure and remove
 * requests through RunAnswered, whose list of window steps answers the dialogs and message boxes
 * the request brings up. After a request, a Where object or a direct lookup reads the stored state
 * back. The requests build on each other, so their order matters: a rename needs the earlier add,
 * and a later remove uses the new name. A failed check is printed and counted and the scenario
 * normally goes on, so one early failure can cause several later ones.
 */
#include "dsnsetup/admin/scenarios.h"

#include <windows.h>

#include <odbcinst.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "dsnsetup/admin/checks.h"
#include "dsnsetup/admin/screenshot.h"
#include "dsnsetup/admin/window_script.h"

namespace dsnadmin {
namespace {

using Text = std::optional<std::string>;

// Window steps are matched to windows by these captions, so they must equal the library's titles
// exactly. The two message captions are not interchangeable: an illegal or overlong name in an add
// gives the warning, while a blank name, an existing name or an overlong name in a remove gives
// the error.
constexpr char kDialogCaption[] = "Vantrel Data Source Install";
constexpr char kNameError[] = "Data Source Name Error";
constexpr char kNameWarning[] = "Data Source Name Warning";
// Control ids in the library's dialog. They have to agree with its dialog resource, because the
// steps read and fill the fields by number.
constexpr int kName = 102;
constexpr int kPath = 104;
constexpr int kBrowse = 109;
constexpr int kDescription = 113;

// Selects which storage the checks expect. kInstaller means registry entries with no line in the
// ODBC.ini source list, kRegistry means registry entries plus matching ODBC.ini entries, and
// kIniFile means ODBC.ini entries with no registry key. The route describes the expected result;
// the DLL is chosen separately.
enum class Route { kInstaller, kRegistry, kIniFile };

// Gives the folder without a trailing backslash, so callers add their own: "C:\t\admin.exe"
// becomes "C:\t". The setup DLLs are looked for here, beside the program.
std::string ExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\'));
}

// "a", "b" -> "a\0b\0\0"
std::string Attributes(std::initializer_list<std::string> entries) {
    // The list has zero bytes inside it, which std::string keeps. Receivers get just c_str() with
    // no length, so the double zero is their sole sign of where the list ends.
    std::string list;
    for (const std::string& entry : entries) {
        list += entry;
        // Appended as a character on purpose. The string literal "\0" would count as empty and add
        // nothing, and the entries would run together.
        list += '\0';
    }
    // Ends the list. For an empty list this is the one byte stored, and the terminator that
    // c_str() supplies makes the second zero, so a reader still finds a proper double zero.
    list += '\0';
    return list;
}

// dsnconfig.dll or a test build of it, loaded by path, its entry point looked up by the
// undecorated name the installer uses.
class SetupLibrary {
  public:
    // Builds a full path so that Windows does not search its usual folders and pick up another DLL
    // of the same name. The same path is later registered as the driver path and compared with
    // what the library stored.
    explicit SetupLibrary(const std::string& file) : path_(ExeFolder() + "\\" + file) {
        module_ = LoadLibraryA(path_.c_str());
        // A failed load is recorded but does not stop the constructor. module_ and config_ then
        // stay null, and Config answers false instead of calling through a null pointer.
        Check(module_ != nullptr, "loads " + path_);
        if (module_ != nullptr) {
            // The step through void* keeps compilers from warning about a cast between unrelated
            // function types. ConfigFn must keep the WINAPI calling convention, or the call would
            // corrupt the stack on 32-bit builds.
            config_ = reinterpret_cast<ConfigFn>(
                reinterpret_cast<void*>(GetProcAddress(module_, "ConfigDSN")));
        }
        Check(config_ != nullptr, file + " exports ConfigDSN");
        // Tests just that the export is present; nothing here calls it. The null test comes first
        // because GetProcAddress with a null module would search the program itself.
        Check(module_ != nullptr && GetProcAddress(module_, "DBIDIALOGLOOP") != nullptr,
              file + " exports DBIDIALOGLOOP");
    }
    // The object owns one reference to the module. A copy would release it a second time and could
    // unload the DLL while the other object still holds config_.
    SetupLibrary(const SetupLibrary&) = delete;
    SetupLibrary& operator=(const SetupLibrary&) = delete;
    ~SetupLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    const std::string& path() const { return path_; }

    // Returns false both when the library refuses the request and when the entry point was not
    // found. A null parent means no data source dialog, though message boxes can still appear, as
    // the "add existing" request shows. The attributes must come from Attributes(), since c_str()
    // drops the length.
    bool Config(HWND parent, WORD request, const std::string& driver,
                const std::string& attributes) {
        return config_ != nullptr && config_(parent, request, driver.c_str(), attributes.c_str());
    }

  private:
    using ConfigFn = BOOL(WINAPI*)(HWND, WORD, LPCSTR, LPCSTR);
    std::string path_;
    // Null until loading succeeds; config_ points into this module and is valid just as long as
    // the module stays loaded.
    HMODULE module_ = nullptr;
    ConfigFn config_ = nullptr;
};

// The administrator's own window, the parent that makes ConfigDSN show its dialog.
class ParentWindow {
  public:
    ParentWindow() {
        // "STATIC" is a window class that Windows already provides, so no class has to be
        // registered and no window procedure written.
        window_ =
            CreateWindowExA(0, "STATIC", "Vantrel test administrator", WS_OVERLAPPEDWINDOW, 20, 20,
                            300, 120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
    }
    // A copy would destroy the same window twice.
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    // DestroyWindow works only on the thread that created the window, so the object has to be made
    // and dropped on the same thread.
    ~ParentWindow() { DestroyWindow(window_); }
    HWND get() const { return window_; }

  private:
    HWND window_ = nullptr;
};

// Makes the driver known in the places whose flag is set and takes its own entry out of the
// others. Clearing matters as much as writing: an ini file scenario would prove little if a
// registry key from an earlier run still named the driver.
void RegisterDriver(const std::string& driver, const std::string& dllPath, bool inRegistry,
                    bool inFile) {
    const std::string key = "Software\\ODBC\\ODBCINST.INI\\" + driver;
    if (inRegistry) {
        // The three writes count as one check and stop at the first that fails. They go to the
        // local machine's hive, so the program needs the right to write there.
        Check(RegSetString(HKEY_LOCAL_MACHINE, key, "Driver", dllPath) &&
                  RegSetString(HKEY_LOCAL_MACHINE, key, "Setup", dllPath) &&
                  RegSetString(HKEY_LOCAL_MACHINE, "Software\\ODBC\\ODBCINST.INI\\ODBC Drivers",
                               driver.c_str(), "Installed"),
              "driver \"" + driver + "\" registered in HKLM\\" + key);
    } else {
        RegDeleteTree(HKEY_LOCAL_MACHINE, key);
    }
    // The file names a driver with a " (32 bit)" suffix that the registry key lacks, so "Vantrel
    // Driver Inifile" gets the section "Vantrel Driver Inifile (32 bit)".
    const std::string section = driver + " (32 bit)";
    // A null value deletes the "Driver" line, so this one call either writes or clears it. The
    // file name has no folder, which makes Windows use its own folder, where IniValue reads it
    // back.
    WritePrivateProfileStringA(section.c_str(), "Driver", inFile ? dllPath.c_str() : nullptr,
                               "ODBCINST.ini");
    if (inFile) {
        CheckEqual(IniValue("ODBCINST.ini", section, "Driver"), dllPath,
                   "ODBCINST.ini [" + section + "] Driver");
    }
}

// Takes away whatever an earlier run left under these names.
void Forget(std::initializer_list<std::string> names) {
    // Must run before the first add of a name. A leftover source would make the library ask
    // whether to replace it, and a step list without an answer for that box would no longer fit
    // the request.
    for (const std::string& name : names) {
        // Both hives are cleared because the entry and the values of one data source can lie in
        // different ones.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            RegDeleteTree(root, kDsnKey + name);
            RegDeleteValue(root, kSourcesKey, name.c_str());
        }
        // A null key name removes the whole section, with the driver line and the values in it.
        WritePrivateProfileStringA(name.c_str(), nullptr, nullptr, "ODBC.ini");
        // Here the key is given and the value is null, so just this source's line goes and other
        // data sources in the list stay.
        WritePrivateProfileStringA("ODBC 32 bit Data Sources", name.c_str(), nullptr, "ODBC.ini");
    }
}

// Where a route keeps a data source, and the checks of what it wrote there. The entry (the key
// with "Driver" and the "ODBC Data Sources" line) and the values may lie in different hives.
class Where {
  public:
    // With no hives given, both default to the current user. Passing just the entry hive, as
    // DialogScenario does, leaves the values expected under the current user, which is the split
    // the installer route needs.
    Where(Route route, std::string driver, std::string driverPath,
          HKEY entryHive = HKEY_CURRENT_USER, HKEY valueHive = HKEY_CURRENT_USER)
        : route_(route),
          driver_(std::move(driver)),
          driverPath_(std::move(driverPath)),
          entryHive_(entryHive),
          hive_(valueHive) {}

    // Checks that the source is listed and points to the right driver. The values such as DBQ are
    // left to Values, because they can be in another hive.
    void Present(const std::string& label, const std::string& dsn) const {
        const std::string key = kDsnKey + dsn;
        // Used for the printed label alone; the lookups below use the hive handle itself.
        const std::string hive = entryHive_ == HKEY_CURRENT_USER ? "HKCU\\" : "HKLM\\";
        switch (route_) {
            case Route::kInstaller:
            case Route::kRegistry:
                CheckEqual(RegString(entryHive_, key, "Driver"), driverPath_,
                           label + ": " + hive + key + " Driver");
                CheckEqual(RegString(entryHive_, kSourcesKey, dsn.c_str()), driver_,
                           label + ": " + hive + kSourcesKey + " value " + dsn);
                if (route_ == Route::kInstaller) {
                    // Just the line in the source list must be missing. The section named after
                    // the source may well exist, since Mirror expects the values to be copied
                    // there.
                    Check(!IniValue("ODBC.ini", "ODBC 32 bit Data Sources", dsn),
                          label + ": no ODBC.ini file entries beside the installer's");
                    break;
                }
                // The registry route must also have written the file entries, so this case goes on
                // where the installer case has already left the switch.
                FileEntries(label, dsn);
                break;
            case Route::kIniFile:
                FileEntries(label, dsn);
                // Both hives are searched, so a library that wrongly used the registry is noticed
                // whichever hive it chose.
                Check(
                    !RegKeyExists(HKEY_CURRENT_USER, key) && !RegKeyExists(HKEY_LOCAL_MACHINE, key),
                    label + ": no registry key for " + dsn);
                break;
        }
    }

    // An empty optional means that the value must not exist, which is different from an empty
    // text. The request keyword DSCR is stored under the name "Description", so that is the name
    // read back here.
    void Values(const std::string& label, const std::string& dsn, const Text& path,
                const Text& description) const {
        if (route_ == Route::kIniFile) {
            CheckEqual(IniValue("ODBC.ini", dsn, "DBQ"), path,
                       label + ": ODBC.ini [" + dsn + "] DBQ");
            CheckEqual(IniValue("ODBC.ini", dsn, "Description"), description,
                       label + ": ODBC.ini [" + dsn + "] Description");
            return;
        }
        const std::string key = kDsnKey + dsn;
        // Uses the value hive and not the entry hive. Under the installer route these differ, and
        // looking beside "Driver" would find nothing.
        CheckEqual(RegString(hive_, key, "DBQ"), path, label + ": registry " + key + " DBQ");
        CheckEqual(RegString(hive_, key, "Description"), description,
                   label + ": registry " + key + " Description");
    }

    // Written values are mirrored into ODBC.ini by every route.
    void Mirror(const std::string& label, const std::string& dsn, const Text& path,
                const Text& description) const {
        // For the ini file route this reads the same lines as Values. For the other two it is a
        // separate check, because Values looks in the registry there.
        CheckEqual(IniValue("ODBC.ini", dsn, "DBQ"), path,
                   label + ": ODBC.ini mirror [" + dsn + "] DBQ");
        CheckEqual(IniValue("ODBC.ini", dsn, "Description"), description,
                   label + ": ODBC.ini mirror [" + dsn + "] Description");
    }

    // Looks in every place a route may use, whatever route_ says, so a remove or a refused add
    // that leaves half an entry behind is caught. The four checks are separate, so the output
    // shows which part was left.
    void Absent(const std::string& label, const std::string& dsn) const {
        const std::string key = kDsnKey + dsn;
        Check(!RegKeyExists(HKEY_CURRENT_USER, key) && !RegKeyExists(HKEY_LOCAL_MACHINE, key),
              label + ": no key " + key);
        Check(!RegString(HKEY_CURRENT_USER, kSourcesKey, dsn.c_str()) &&
                  !RegString(HKEY_LOCAL_MACHINE, kSourcesKey, dsn.c_str()),
              label + ": no \"ODBC Data Sources\" value " + dsn);
        Check(!IniSectionExists("ODBC.ini", dsn), label + ": no ODBC.ini section [" + dsn + "]");
        Check(!IniValue("ODBC.ini", "ODBC 32 bit Data Sources", dsn),
              label + ": no ODBC.ini line " + dsn + " in [ODBC 32 bit Data Sources]");
    }

  private:
    // The file form differs from the registry form in two ways: the driver name carries " (32
    // bit)", and the path is stored under "Driver32" instead of "Driver".
    void FileEntries(const std::string& label, const std::string& dsn) const {
        CheckEqual(IniValue("ODBC.ini", "ODBC 32 bit Data Sources", dsn), driver_ + " (32 bit)",
                   label + ": ODBC.ini [ODBC 32 bit Data Sources] " + dsn);
        CheckEqual(IniValue("ODBC.ini", dsn, "Driver32"), driverPath_,
                   label + ": ODBC.ini [" + dsn + "] Driver32");
    }

    Route route_;
    std::string driver_;
    std::string driverPath_;
    // Holds the "Driver" value and the source list line, while hive_ holds DBQ and Description.
    HKEY entryHive_;
    HKEY hive_;
};

// Has to run before a step changes the fields, since it shows what the library filled in. The
// three comparisons are independent, so one wrong field does not hide the others.
void CheckDialogFields(HWND dialog, const std::string& label, const std::string& name,
                       const std::string& path, const std::string& description) {
    CheckEqual(ItemText(dialog, kName), name, label + ": name field");
    CheckEqual(ItemText(dialog, kPath), path, label + ": path field");
    CheckEqual(ItemText(dialog, kDescription), description, label + ": description field");
}

// Makes a step that overwrites all three fields and presses a button, without checking what was
// there before. An empty text clears a field, which the blank name test depends on.
WindowStep Fill(const std::string& label, const std::string& name, const std::string& path,
                const std::string& description, int button = IDOK) {
    // Captures by copy because the step runs after this function has returned and its reference
    // parameters may be gone.
    return {kDialogCaption, [=](HWND dialog) {
                Note(label + ": dialog filled");
                SetItemText(dialog, kName, name);
                SetItemText(dialog, kPath, path);
                SetItemText(dialog, kDescription, description);
                Press(dialog, button);
            }};
}

// Makes a step that checks a message box's text, buttons and default button before answering it.
// The default is tested apart from the answer: the replace question must default to No even where
// the test presses Yes.
WindowStep AnswerBox(const std::string& label, const char* caption, const std::string& text,
                     std::vector<int> buttons, int defaultButton, int answer) {
    // The captured caption is just a pointer, so callers must pass text that outlives the step;
    // the constants at the top do.
    return {caption, [=](HWND box) {
                CheckMessageBox(box, label, text, buttons, defaultButton);
                Press(box, answer);
            }};
}

// Add, configure, replace, edit in the dialog, rename and remove through one route.
void RouteScenario(Route route, const char* dll, const std::string& tag) {
    // Declared before the parent window and so destroyed after it, which keeps the DLL loaded
    // until the window is gone.
    SetupLibrary library(dll);
    const std::string driver = "Vantrel Driver " + tag;
    // The tag keeps the routes apart, as in "Registry Sales" and "Inifile Sales", so one route's
    // leftovers cannot satisfy another route's checks.
    const std::string sales = tag + " Sales";
    const std::string renamed = tag + " Sales2";
    const std::string missing = tag + " Missing";
    Forget({sales, renamed, missing});
    // The driver is registered in one place alone, the one this route should read. The ini file
    // route therefore has to find it in ODBCINST.ini, and the other two in the registry.
    RegisterDriver(driver, library.path(), route != Route::kIniFile, route == Route::kIniFile);
    // Called directly, with no configuration mode set, Wine's installer puts a new data source in
    // the local machine's hive and writes its values into the current user's.
    const Where where(route, driver, library.path(),
                      route == Route::kInstaller ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
    ParentWindow parent;

    Check(RunAnswered("add", {},
                      [&] {
                          return library.Config(
                              nullptr, ODBC_ADD_SYS_DSN, driver,
                              Attributes({"DSN=" + sales, "DBQ=C:\\data\\sales.vt1",
                                          "DSCR=Monthly figures"}));
                      }),
          "request 4 (system add) without a window adds " + sales);
    where.Present("add", sales);
    where.Values("add", sales, "C:\\data\\sales.vt1", "Monthly figures");
    where.Mirror("add", sales, "C:\\data\\sales.vt1", "Monthly figures");

    // Lower-case "dsn=" shows that keywords are matched without regard to case. DBQ is not sent,
    // and the check after it expects the old path, so configuring must change just the values it
    // is given.
    Check(RunAnswered("configure", {},
                      [&] {
                          return library.Config(
                              nullptr, ODBC_CONFIG_DSN, driver,
                              Attributes({"dsn=" + sales, "DSCR=Weekly figures"}));
                      }),
          "configure with dsn= and DSCR= succeeds");
    where.Values("configure", sales, "C:\\data\\sales.vt1", "Weekly figures");

    // Configure must not create a source as a side effect, so the failure is followed by a check
    // that no trace of the name exists.
    Check(!RunAnswered("configure missing", {},
                       [&] {
                           return library.Config(nullptr, ODBC_CONFIG_DSN, driver,
                                                 Attributes({"DSN=" + missing, "DSCR=Orphan"}));
                       }),
          "configuring a data source that is not there fails");
    where.Absent("configure missing", missing);

    // A parent window is given here and still no step is supplied: a missing name has to end the
    // request before the dialog would open.
    Check(!RunAnswered("configure without a name", {},
                       [&] {
                           return library.Config(parent.get(), ODBC_CONFIG_DSN, driver,
                                                 Attributes({"DBQ=C:\\other.vt1"}));
                       }),
          "configure without DSN= fails and shows nothing");

    // The request carries no DSCR, yet "Weekly figures" is still expected afterwards. Yes
    // therefore writes the given values over the old source and does not delete it first.
    Check(RunAnswered("add existing",
                      {AnswerBox("add existing", kNameError, "Data Source Name exists, replace?",
                                 {IDYES, IDNO}, IDNO, IDYES)},
                      [&] {
                          return library.Config(
                              nullptr, ODBC_ADD_DSN, driver,
                              Attributes({"DSN=" + sales, "DBQ=C:\\data\\new.vt1"}));
                      }),
          "adding an existing name asks, and Yes writes over it");
    where.Values("add existing", sales, "C:\\data\\new.vt1", "Weekly figures");

    // Without a parent there is no dialog to go back to, so No ends the request. The stored path
    // must still be new.vt1 and not refused.vt1.
    Check(!RunAnswered("add existing, No",
                       {AnswerBox("add existing, No", kNameError,
                                  "Data Source Name exists, replace?", {IDYES, IDNO}, IDNO, IDNO)},
                       [&] {
                           return library.Config(
                               nullptr, ODBC_ADD_DSN, driver,
                               Attributes({"DSN=" + sales, "DBQ=C:\\data\\refused.vt1"}));
                       }),
          "without a window, No to replace asks once and refuses the request");
    where.Values("add existing, No", sales, "C:\\data\\new.vt1", "Weekly figures");

    // Emptying the field must remove the DBQ value altogether, which is why the check expects no
    // value and not an empty text.
    Check(RunAnswered("empty the path",
                      {{kDialogCaption,
                        [&](HWND dialog) {
                            CheckDialogFields(dialog, "empty the path", sales, "C:\\data\\new.vt1",
                                              "Weekly figures");
                            // Configure leaves the name open to change because that is how a
                            // source is renamed. An add with a given name disables the field
                            // instead, as DialogScenario checks.
                            Check(ItemEnabled(dialog, kName), "configure: name field enabled");
                            SetItemText(dialog, kPath, "");
                            Press(dialog, IDOK);
                        }}},
                      [&] {
                          return library.Config(parent.get(), ODBC_CONFIG_DSN, driver,
                                                Attributes({"DSN=" + sales}));
                      }),
          "configure in the dialog with the path emptied succeeds");
    where.Values("empty the path", sales, std::nullopt, "Weekly figures");

    // The library has to write the new name and remove the old one, so both sides are checked. The
    // path changes in the same step, which shows that the edited values went to the new name.
    Check(RunAnswered("rename", {Fill("rename", renamed, "D:\\moved\\sales.vt1", "Weekly figures")},
                      [&] {
                          return library.Config(parent.get(), ODBC_CONFIG_DSN, driver,
                                                Attributes({"DSN=" + sales}));
                      }),
          "renaming " + sales + " to " + renamed + " in the dialog succeeds");
    where.Present("rename", renamed);
    where.Values("rename", renamed, "D:\\moved\\sales.vt1", "Weekly figures");
    where.Absent("rename", sales);

    // A parent window is passed, yet no dialog may appear for a remove. It acts on the new name,
    // because the rename above has already taken the old one away.
    Check(RunAnswered("remove", {},
                      [&] {
                          return library.Config(parent.get(), ODBC_REMOVE_SYS_DSN, driver,
                                                Attributes({"DSN=" + renamed}));
                      }),
          "request 6 (system remove) removes " + renamed + " without a dialog");
    where.Absent("remove", renamed);

    // Removing twice is an error and not a quiet success, so a caller can tell that nothing was
    // there.
    Check(!RunAnswered("remove again", {},
                       [&] {
                           return library.Config(nullptr, ODBC_REMOVE_DSN, driver,
                                                 Attributes({"DSN=" + renamed}));
                       }),
          "removing a data source that is not there fails");

    // The old name is free again after the rename, so no replace question gets in the way and the
    // unknown driver is the reason for the refusal.
    Check(!RunAnswered("unknown driver", {},
                       [&] {
                           return library.Config(nullptr, ODBC_ADD_DSN, "No Such Driver " + tag,
                                                 Attributes({"DSN=" + sales, "DBQ=C:\\x.vt1"}));
                       }),
          "adding for a driver that is not registered fails");
    where.Absent("unknown driver", sales);

    if (route == Route::kIniFile) {
        // A rename whose removal of the old name fails takes the new name back. Here the old
        // data source loses its line in "ODBC 32 bit Data Sources" while the dialog is open, so
        // it cannot be removed.
        Check(library.Config(nullptr, ODBC_ADD_DSN, driver,
                             Attributes({"DSN=" + sales, "DBQ=C:\\data\\half.vt1"})),
              "half-way rename: " + sales + " added");
        // Fill supplies the normal answer, which is then wrapped so that the extra deletion
        // happens first.
        WindowStep fill = Fill("half-way rename", renamed, "C:\\data\\half.vt1", "");
        // The original answer is copied into the lambda before the member is overwritten. Calling
        // fill.answer from inside by reference would make the function call itself without end.
        fill.answer = [&, answer = fill.answer](HWND dialog) {
            // Runs once the dialog is open, so the library has already accepted the old name, and
            // before OK starts the rename. Deleting the line earlier would test a missing source
            // instead of a failed removal.
            WritePrivateProfileStringA("ODBC 32 bit Data Sources", sales.c_str(), nullptr,
                                       "ODBC.ini");
            answer(dialog);
        };
        Check(!RunAnswered("half-way rename", {fill},
                           [&] {
                               return library.Config(parent.get(), ODBC_CONFIG_DSN, driver,
                                                     Attributes({"DSN=" + sales}));
                           }),
              "a rename that cannot remove the old name fails");
        where.Absent("half-way rename", renamed);
        // Just the DBQ value is checked for the old name. Its list line was deleted on purpose, so
        // Present would fail here.
        CheckEqual(IniValue("ODBC.ini", sales, "DBQ"), "C:\\data\\half.vt1",
                   "half-way rename: the old name keeps its DBQ");
        // Cleaned up directly, because without its list line the source can no longer be removed
        // through the library.
        Forget({sales});
    }
}

// The installer library loads the setup library from the driver's "Setup" value.
void OdbccpScenario() {
    // The DLL is not loaded by this scenario itself. Its path goes into the registry, and the
    // installer finds it there from the driver name.
    const std::string dll = ExeFolder() + "\\dsnconfig.dll";
    const std::string driver = "Vantrel Driver odbccp32";
    const std::string user = "Odbc Sales";
    const std::string system = "Odbc System Sales";
    Forget({user, system});
    // Needed before the first request, since the driver name is all that SQLConfigDataSource is
    // given to find the setup library.
    RegisterDriver(driver, dll, true, false);
    // Wine's installer (8.0) puts the entry of a new data source in the local machine's hive and
    // the values in the current user's, whichever request asked for it.
    const Where userWhere(Route::kInstaller, driver, dll, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER);
    const Where systemWhere(Route::kInstaller, driver, dll, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER);
    ParentWindow parent;

    // Looked up at run time, so the administrator also starts where the installer is disabled.
    using ConfigDataSourceFn = BOOL(WINAPI*)(HWND, WORD, LPCSTR, LPCSTR);
    HMODULE installer = LoadLibraryA("odbccp32.dll");
    const auto configDataSource =
        installer == nullptr ? nullptr
                             : reinterpret_cast<ConfigDataSourceFn>(reinterpret_cast<void*>(
                                   GetProcAddress(installer, "SQLConfigDataSource")));
    // Stops the scenario here, because the lambda below would otherwise call through a null
    // pointer.
    if (!Check(configDataSource != nullptr, "odbccp32.dll offers SQLConfigDataSource")) {
        return;
    }
    // Captures by reference, which is fine because each request finishes within this function.
    // Comparing with FALSE turns any nonzero BOOL into true.
    auto configure = [&](HWND window, WORD request, const std::string& attributes) {
        return configDataSource(window, request, driver.c_str(), attributes.c_str()) != FALSE;
    };

    Check(RunAnswered("user add", {},
                      [&] {
                          return configure(nullptr, ODBC_ADD_DSN,
                                           Attributes({"DSN=" + user, "DBQ=C:\\data\\sales.vt1",
                                                       "DSCR=Monthly figures"}));
                      }),
          "SQLConfigDataSource(ODBC_ADD_DSN) through dsnconfig.dll succeeds");
    userWhere.Present("user add", user);
    userWhere.Values("user add", user, "C:\\data\\sales.vt1", "Monthly figures");
    userWhere.Mirror("user add", user, "C:\\data\\sales.vt1", "Monthly figures");

    // No DSCR is sent, so the check after it expects no Description value at all. It also shows
    // that the text of the user source added just before does not carry over.
    Check(RunAnswered("system add", {},
                      [&] {
                          return configure(nullptr, ODBC_ADD_SYS_DSN,
                                           Attributes({"DSN=" + system, "DBQ=C:\\data\\all.vt1"}));
                      }),
          "SQLConfigDataSource(ODBC_ADD_SYS_DSN) succeeds");
    systemWhere.Present("system add", system);
    systemWhere.Values("system add", system, "C:\\data\\all.vt1", std::nullopt);

    // The field check shows that the stored values reach the dialog through the installer. The
    // step edits the description alone, and the check afterwards expects the path to be unchanged.
    Check(
        RunAnswered(
            "dialog",
            {{kDialogCaption,
              [&](HWND dialog) {
                  CheckDialogFields(dialog, "dialog", user, "C:\\data\\sales.vt1",
                                    "Monthly figures");
                  SetItemText(dialog, kDescription, "Edited through odbccp32");
                  Press(dialog, IDOK);
              }}},
            [&] { return configure(parent.get(), ODBC_CONFIG_DSN, Attributes({"DSN=" + user})); }),
        "SQLConfigDataSource(ODBC_CONFIG_DSN) with a window runs the dialog");
    userWhere.Values("dialog", user, "C:\\data\\sales.vt1", "Edited through odbccp32");

    Check(RunAnswered(
              "user remove", {},
              [&] { return configure(nullptr, ODBC_REMOVE_DSN, Attributes({"DSN=" + user})); }),
          "SQLConfigDataSource(ODBC_REMOVE_DSN) succeeds");
    userWhere.Absent("user remove", user);
    Check(
        RunAnswered(
            "system remove", {},
            [&] { return configure(nullptr, ODBC_REMOVE_SYS_DSN, Attributes({"DSN=" + system})); }),
        "SQLConfigDataSource(ODBC_REMOVE_SYS_DSN) succeeds");
    systemWhere.Absent("system remove", system);
    // Repeats the user remove after the name has gone, to show that the setup library's refusal
    // comes back through the installer as a failure.
    Check(!RunAnswered(
              "remove again", {},
              [&] { return configure(nullptr, ODBC_REMOVE_DSN, Attributes({"DSN=" + user})); }),
          "removing it again through SQLConfigDataSource fails");
}

// The three messages, their buttons, and the refusals of bad names.
void MessagesScenario() {
    // No parent window is made, so no request here can open the data source dialog and the message
    // boxes are tested on their own. The add and remove requests are meant to be refused, which is
    // why no Where object is needed.
    SetupLibrary library("dsnconfig.dll");
    const std::string driver = "Vantrel Driver messages";
    RegisterDriver(driver, library.path(), true, false);
    // Forty characters, eight over the limit of 32, so a name cut to fit can be told apart from
    // the full one.
    const std::string longName(40, 'L');
    // The 32-character form is cleared too. If it were left from an earlier run, the check for a
    // cut name below would fail for the wrong reason.
    Forget({"Bad;Name", longName, longName.substr(0, 32)});

    // With no dialog, Retry gives no chance to type a name, so the same blank name is tested again
    // and the same box returns. Two steps are needed, and Cancel in the second ends the loop.
    Check(!RunAnswered("blank",
                       {AnswerBox("blank", kNameError, "Data Source Name cannot be blank",
                                  {IDRETRY, IDCANCEL}, IDRETRY, IDRETRY),
                        AnswerBox("blank again", kNameError, "Data Source Name cannot be blank",
                                  {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL)},
                       [&] {
                           return library.Config(nullptr, ODBC_ADD_DSN, driver,
                                                 Attributes({"DBQ=C:\\x.vt1"}));
                       }),
          "add without a name: Retry asks again, Cancel fails the call");

    // The semicolon is the illegal character. The box must offer just Retry and Cancel, and
    // CheckMessageBox compares the buttons, so an added Ignore would show up as a failure.
    Check(!RunAnswered("illegal",
                       {AnswerBox("illegal", kNameWarning, "Illegal character in Data Source Name",
                                  {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL)},
                       [&] {
                           return library.Config(nullptr, ODBC_ADD_DSN, driver,
                                                 Attributes({"DSN=Bad;Name", "DBQ=C:\\x.vt1"}));
                       }),
          "add of Bad;Name is refused (no Ignore)");
    Check(!RegKeyExists(HKEY_CURRENT_USER, kDsnKey + "Bad;Name"), "illegal: nothing stored");

    Check(!RunAnswered(
              "too long",
              {AnswerBox("too long", kNameWarning, "Data Source Name is longer than 32 characters",
                         {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL)},
              [&] {
                  return library.Config(nullptr, ODBC_ADD_DSN, driver,
                                        Attributes({"DSN=" + longName}));
              }),
          "add of a 40-character name is refused");
    // Looks for both forms, because a library that shortened the name would store 32 letters and
    // leave the full name missing.
    Check(!RegKeyExists(HKEY_CURRENT_USER, kDsnKey + longName) &&
              !RegKeyExists(HKEY_CURRENT_USER, kDsnKey + longName.substr(0, 32)),
          "too long: neither the name nor its first 32 characters stored");

    // Here the box has just an OK button and the error caption, unlike the add above. Cutting the
    // name to 32 characters could remove a different data source whose name is exactly that
    // beginning.
    Check(!RunAnswered(
              "remove too long",
              {AnswerBox("remove too long", kNameError,
                         "Data Source Name is longer than 32 characters", {IDOK}, IDOK, IDOK)},
              [&] {
                  return library.Config(nullptr, ODBC_REMOVE_DSN, driver,
                                        Attributes({"DSN=" + longName}));
              }),
          "remove of a 40-character name is refused, not cut to 32");

    // The empty step list supplies no answer to a message box: a missing source is reported
    // through the return value alone.
    Check(!RunAnswered("remove missing", {},
                       [&] {
                           return library.Config(nullptr, ODBC_REMOVE_DSN, driver,
                                                 Attributes({"DSN=Never There"}));
                       }),
          "remove of a data source that is not there fails silently");
    Check(!RunAnswered(
              "configure missing name", {},
              [&] { return library.Config(nullptr, ODBC_CONFIG_DSN, driver, Attributes({})); }),
          "configure without DSN= fails silently");
    // The add, configure and remove requests for user and system sources are numbered 1 to 6, so 7
    // is the first value past them.
    Check(
        !RunAnswered(
            "bad request", {},
            [&] { return library.Config(nullptr, 7, driver, Attributes({"DSN=Request Seven"})); }),
        "request 7 fails silently");
}

// The dialog: its controls, limits, Browse, Cancel, the name rules and a replace answered No.
void DialogScenario(const Options& options) {
    SetupLibrary library("dsnconfig.dll");
    const std::string driver = "Vantrel Driver dialog";
    const std::string sales = "Dialog Sales";
    const std::string given = "Dialog Given";
    const std::string filePath = "C:\\data\\sales.vt1";
    // The path is included because it is later sent as a source name. "dialog sales" differs from
    // sales just in case, and it is cleared for the rename test near the end.
    Forget({sales, given, "dialog sales", filePath});
    RegisterDriver(driver, library.path(), true, false);
    const Where where(Route::kInstaller, driver, library.path(), HKEY_LOCAL_MACHINE);
    ParentWindow parent;

    Check(
        RunAnswered(
            "new",
            {{kDialogCaption,
              [&](HWND dialog) {
                  // The texts of the labels and buttons are compared exactly, including the space
                  // before the colon and the "&" that marks the access key in "&Browse...".
                  CheckEqual(ItemText(dialog, 101), std::string("Data Source Name :"), "label 101");
                  CheckEqual(ItemText(dialog, 103), std::string("Full path of Data Source :"),
                             "label 103");
                  CheckEqual(ItemText(dialog, 112), std::string("Description for Data Source :"),
                             "label 112");
                  CheckEqual(ItemText(dialog, kBrowse), std::string("&Browse..."), "Browse button");
                  CheckEqual(ItemText(dialog, IDOK), std::string("OK"), "OK button");
                  CheckEqual(ItemText(dialog, IDCANCEL), std::string("Cancel"), "Cancel button");
                  Check(DefaultButton(dialog) == IDOK, "OK is the default button");
                  // The name limit equals the longest name the library accepts, so an overlong
                  // name cannot be typed and has to come in through the attributes, as
                  // MessagesScenario does.
                  Check(EditLimit(dialog, kName) == 32 && EditLimit(dialog, kPath) == 120 &&
                            EditLimit(dialog, kDescription) == 120,
                        "field limits 32, 120, 120");
                  Check((GetWindowLongA(GetDlgItem(dialog, kPath), GWL_STYLE) & ES_MULTILINE) != 0,
                        "path field has several lines");
                  // No attributes were sent, so all three fields must start empty and the name
                  // must be open for typing.
                  CheckDialogFields(dialog, "new", "", "", "");
                  Check(ItemEnabled(dialog, kName), "new: name field enabled");
                  SetItemText(dialog, kName, sales);
                  SetItemText(dialog, kPath, filePath);
                  SetItemText(dialog, kDescription, "Monthly figures");
                  if (!options.screenshot.empty()) {
                      // The fields were filled just before, so the dialog and its child controls
                      // are repainted at once. The pause that follows gives the screen time to
                      // catch up before the picture is taken.
                      RedrawWindow(dialog, nullptr, nullptr,
                                   RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                      Sleep(500);
                      Check(SaveWindowPicture(dialog, options.screenshot),
                            "picture saved to " + options.screenshot);
                  }
                  Press(dialog, IDOK);
              }}},
            [&] { return library.Config(parent.get(), ODBC_ADD_DSN, driver, Attributes({})); }),
        "add through the dialog succeeds");
    where.Present("new", sales);
    where.Values("new", sales, filePath, "Monthly figures");

    // A name given with an add is fixed by the caller, so its field is shown but disabled. Cancel
    // must return failure and leave nothing stored, even though a path had been typed.
    Check(!RunAnswered("given name cancelled",
                       {{kDialogCaption,
                         [&](HWND dialog) {
                             CheckDialogFields(dialog, "given name", given, "", "");
                             Check(!ItemEnabled(dialog, kName), "given name: name field disabled");
                             SetItemText(dialog, kPath, "C:\\data\\given.vt1");
                             Press(dialog, IDCANCEL);
                         }}},
                       [&] {
                           return library.Config(parent.get(), ODBC_ADD_DSN, driver,
                                                 Attributes({"DSN=" + given}));
                       }),
          "Cancel fails the call");
    where.Absent("cancelled", given);

    // Five windows follow one another. The path is refused as an illegal name, Retry returns to
    // the dialog, an emptied name is refused as blank, Retry returns again, and Cancel ends the
    // call. The name field must be editable despite the given DSN, or the user could not correct
    // it.
    Check(
        !RunAnswered(
            "path as name",
            {{kDialogCaption,
              [&](HWND dialog) {
                  CheckDialogFields(dialog, "path as name", filePath, filePath, "");
                  Check(ItemEnabled(dialog, kName), "path as name: the name field stays editable");
                  Press(dialog, IDOK);
              }},
             AnswerBox("path as name", kNameWarning, "Illegal character in Data Source Name",
                       {IDRETRY, IDCANCEL}, IDRETRY, IDRETRY),
             Fill("path as name again", "", filePath, "", IDOK),
             AnswerBox("blank", kNameError, "Data Source Name cannot be blank", {IDRETRY, IDCANCEL},
                       IDRETRY, IDRETRY),
             {kDialogCaption, [&](HWND dialog) { Press(dialog, IDCANCEL); }}},
            [&] {
                return library.Config(parent.get(), ODBC_ADD_DSN, driver,
                                      Attributes({"DSN=" + filePath}));
            }),
        "a path given as the name fills the path field and is refused as a name");
    Check(!RegKeyExists(HKEY_CURRENT_USER, kDsnKey + filePath), "path as name: nothing stored");

    // Depends on the source added by the first request. With a parent window, No leads back to the
    // dialog with the typed name kept, whereas without one it ends the request; so a third step is
    // needed to cancel.
    Check(!RunAnswered(
              "exists",
              {Fill("exists", sales, "C:\\data\\other.vt1", "Other"),
               AnswerBox("exists", kNameError, "Data Source Name exists, replace?", {IDYES, IDNO},
                         IDNO, IDNO),
               {kDialogCaption,
                [&](HWND dialog) {
                    CheckEqual(ItemText(dialog, kName), sales,
                               "after No the dialog shows again with the name");
                    Press(dialog, IDCANCEL);
                }}},
              [&] { return library.Config(parent.get(), ODBC_ADD_DSN, driver, Attributes({})); }),
          "No to replace shows the dialog again");
    where.Values("not replaced", sales, filePath, "Monthly figures");

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns a path that already ends in a backslash, so the file name is added
    // directly.
    const std::string picked = std::string(temp) + "browse.vt1";
    // Puts an empty file on disk for the chooser to pick. CREATE_ALWAYS also accepts one left by
    // an earlier run and empties it.
    HANDLE file = CreateFileA(picked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file was opened without sharing, so it has to be closed before the chooser or the
    // library can open it.
    CloseHandle(file);
    Check(RunAnswered("browse",
                      {{kDialogCaption,
                        [&](HWND dialog) {
                            Press(dialog, kBrowse);
                            HWND chooser = WaitForDialog("Choose a Database", 30000);
                            if (!Check(chooser != nullptr, "Browse opens \"Choose a Database\"")) {
                                // The dialog is still open at this point. Cancelling it lets
                                // ConfigDSN return, so the missing chooser shows up as failed
                                // checks and not as a call that never ends.
                                Press(dialog, IDCANCEL);
                                return;
                            }
                            Sleep(200);
                            Press(chooser, IDCANCEL);
                            // Waits at most 500 times 20 ms, about ten seconds, for the chooser to
                            // close. The dialog should not be read or pressed while the chooser is
                            // still in front of it.
                            for (int i = 0; i < 500 && IsWindow(chooser); ++i) {
                                Sleep(20);
                            }
                            Sleep(100);
                            // The stored path is still expected: a cancelled chooser must neither
                            // clear the field nor put in its own text.
                            CheckEqual(ItemText(dialog, kPath), filePath,
                                       "after a cancelled Browse the path is unchanged");
                            Press(dialog, kBrowse);
                            chooser = WaitForDialog("Choose a Database", 30000);
                            if (!Check(chooser != nullptr, "Browse opens again")) {
                                Press(dialog, IDCANCEL);
                                return;
                            }
                            Sleep(200);
                            // A full path is entered, so the result does not depend on the folder
                            // in which the chooser happened to open.
                            SetItemText(chooser, 0x47c, picked);
                            Press(chooser, IDOK);
                            for (int i = 0; i < 500 && IsWindow(chooser); ++i) {
                                Sleep(20);
                            }
                            // The dialog's thread fills the field after the chooser has gone,
                            // and a loaded machine may take a while to get there.
                            for (int i = 0; i < 500 && ItemText(dialog, kPath) != picked; ++i) {
                                // Up to about ten seconds more. The loop ends as soon as the text
                                // matches, and if it never does, the check below reports both
                                // texts.
                                Sleep(20);
                            }
                            CheckEqual(ItemText(dialog, kPath), picked,
                                       "the chosen file lands in the path field");
                            Press(dialog, IDOK);
                        }}},
                      [&] {
                          return library.Config(parent.get(), ODBC_CONFIG_DSN, driver,
                                                Attributes({"DSN=" + sales}));
                      }),
          "configure with Browse succeeds");
    where.Values("browse", sales, picked, "Monthly figures");

    // Registry key names ignore case, so "Dialog Sales" and "dialog sales" are the same key. A
    // plain rename that writes the new name and then deletes the old one would delete what it had
    // just written. The lookup under the old spelling works for the same reason.
    Check(RunAnswered("case only",
                      {Fill("case only", "dialog sales", picked, "Monthly figures, lower case")},
                      [&] {
                          return library.Config(parent.get(), ODBC_CONFIG_DSN, driver,
                                                Attributes({"DSN=" + sales}));
                      }),
          "a rename that changes only the case succeeds");
    where.Values("case only", sales, picked, "Monthly figures, lower case");

    // Uses the spelling from before the rename, so removal also has to find the source without
    // regard to case.
    Check(RunAnswered("remove", {},
                      [&] {
                          return library.Config(parent.get(), ODBC_REMOVE_DSN, driver,
                                                Attributes({"DSN=" + sales}));
                      }),
          "remove " + sales);
    where.Absent("remove", sales);
}

}  // namespace

// Returns false just when the name is unknown. A scenario with failed checks still returns true,
// so callers have to read FailureCount() for the outcome.
bool RunScenario(const std::string& name, const Options& options) {
    // Pairs a scenario name with a route and a DLL. "installer" and "fallback" load the same
    // dsnconfig.dll but expect different storage, so the outcome depends on how the program is
    // started. The dialog entry captures options by reference, which holds because the map does
    // not outlive this call.
    const std::map<std::string, std::function<void()>> scenarios = {
        {"installer", [] { RouteScenario(Route::kInstaller, "dsnconfig.dll", "Installer"); }},
        {"registry", [] { RouteScenario(Route::kRegistry, "dsnconfig_registry.dll", "Registry"); }},
        {"inifile", [] { RouteScenario(Route::kIniFile, "dsnconfig_inifile.dll", "Inifile"); }},
        // Run with the installer library disabled: the library falls back to the registry.
        {"fallback", [] { RouteScenario(Route::kRegistry, "dsnconfig.dll", "Fallback"); }},
        {"odbccp32", [] { OdbccpScenario(); }},
        {"messages", [] { MessagesScenario(); }},
        {"dialog", [&] { DialogScenario(options); }},
    };
    const auto found = scenarios.find(name);
    if (found == scenarios.end()) {
        return false;
    }
    found->second();
    return true;
}

}  // namespace dsnadmin
