// TwViewOptionSets: the view options of one top window. It holds a working copy of its
// environment's running options (which filter and style templates are chosen, and the current
// filter and style option sets), a saved copy to tell changes, and a backup of the four
// current option sets as loaded from their templates to tell edits of them. The window's
// views read the working copy by name ("EventFilterOptions", "TaskStyleOptions"...), follow
// it as TwOptionListener, and build their filter and style menus from it. Saving writes the
// working copy back into the environment, edited option sets into their templates, and the
// options into schedule.cfg.
//
//   TwViewOptionSets sets(server, &environment);
//   sets.SetOption(u"TaskFilter", u"overdue");    // loads the template, tells the listeners
//   auto menu = sets.CreateFilterMenu(u"Task");   // ".zep:tw/templates/TaskFilter/<uid>" items
#pragma once

#include <memory>
#include <vector>

#include "options/environment.h"
#include "options/templatebackup.h"
#include "platform/win/uipopupmenu.h"

class TwCalendarServer;
class TwOptionListener;
class TwOptions;

class TwViewOptionSets : public TwEnvironmentListener {
  public:
    // An environment of the options root; `options` null means TwGetOptions().
    TwViewOptionSets(TwCalendarServer* server, TwEnvironmentOptions* environment,
                     TwOptions* options = nullptr);
    // A temporary environment made for this window alone, owned from now on.
    TwViewOptionSets(TwCalendarServer* server, std::unique_ptr<TwEnvironmentOptions> temporary,
                     TwOptions* options = nullptr);
    // Saves without force, then frees what it owns (a temporary environment included).
    ~TwViewOptionSets();
    TwViewOptionSets(const TwViewOptionSets&) = delete;
    TwViewOptionSets& operator=(const TwViewOptionSets&) = delete;

    TwEnvironmentOptions* GetEnvironment() const { return environment_; }
    TwCalendarServer* GetServer() const { return server_; }
    TwOptions* GetOptions() const { return options_; }
    TwRunningOptions& GetWorkingCopy() { return *working_; }
    // True while SetOption or SwitchEnvironment tell the listeners.
    bool IsNotifying() const { return notifying_; }

    // The text of the named property of the working copy; empty when it is not a text.
    ZepString GetOption(const ZepString& name) const;
    // Chooses a template (name: a kind such as "TaskFilter"; value: its Uid, empty for none)
    // and tells the listeners. Choosing no filter resets the kind's option set.
    void SetOption(const ZepString& name, const ZepString& value);
    void Save(bool force);
    // The environment notified a change: the working copy is replaced from it.
    void OnEnvironmentChanged() override;
    // Saves, then shows the environment with that Uid; nothing when there is none.
    void SwitchEnvironment(const ZepString& uid);

    // The first template of the kind with that Uid, the environment's own before the root's.
    TwNamedOptions* FindTemplate(const ZepString& kind, const ZepString& uid) const;
    void LoadFromTemplate(const ZepString& kind);
    // EventFilter, EventStyle, TaskFilter, TaskStyle.
    void LoadAllFromTemplates();
    void StoreToTemplate(const ZepString& kind, bool force);

    // Popup menus of the templates of prefix + "Filter" / prefix + "Style" ("Task", "Event"),
    // each item carrying its command; owned by the caller.
    std::unique_ptr<UiPopupMenu> CreateFilterMenu(const ZepString& prefix) const;
    std::unique_ptr<UiPopupMenu> CreateStyleMenu(const ZepString& prefix) const;
    void FillTemplateMenu(const ZepString& kind, UiPopupMenu& menu) const;

  private:
    friend class TwOptionListener;
    enum class Notice { kSaving, kChanging, kChanged };
    void Attach(TwOptionListener* listener) { listeners_.push_back(listener); }
    void Detach(TwOptionListener* listener);
    // The listeners attached when the walk starts, first to last, skipping any that left.
    void Tell(Notice notice);
    void TakeRunningOptions();

    std::vector<TwOptionListener*> listeners_;
    std::unique_ptr<TwRunningOptions> working_;
    std::unique_ptr<TwRunningOptions> saved_;
    TwRunningOptions* running_;
    TwEnvironmentOptions* environment_;
    std::unique_ptr<TwEnvironmentOptions> ownedTemporary_;
    bool notifying_ = false;
    std::unique_ptr<TwTemplateBackup> backup_;
    TwCalendarServer* server_;  // the top window's; not used here
    TwOptions* options_;
};
