// TwEnvironmentOptions: an environment, the named working set behind a schedule folder: its
// type ("event" or "task"), the calendar server entry and calendar it shows, its own
// templates and its running view options. Every constructed environment is in one
// process-wide list, so a setting shared by all of them (the first weekday) reaches every
// window through TwNotifyAllEnvironments; the objects that show an environment attach to it
// as TwEnvironmentListener.
//
//   env.AddListener(&sets);      // sets.OnEnvironmentChanged() on env.NotifyListeners()
//   TwNotifyAllEnvironments();   // every environment, the most recently constructed first
#pragma once

#include <vector>

#include "options/namedoptions.h"
#include "options/runningoptions.h"
#include "options/templates.h"

class TwEnvironmentListener {
  public:
    virtual void OnEnvironmentChanged() = 0;

  protected:
    ~TwEnvironmentListener() = default;
};

inline constexpr char16_t kTwEnvironmentEvent[] = u"event";
inline constexpr char16_t kTwEnvironmentTask[] = u"task";

class TwEnvironmentOptions : public TwNamedOptions {
    TW_RECORD_CLASS(TwEnvironmentOptions)
  public:
    static constexpr uint32_t kVersion = 5;
    static void RegisterProperties(TwObjectClass& c);

    // Joins the process-wide environment list.
    explicit TwEnvironmentOptions(bool temporary = false);
    // A copy: every property and the temporary flag, no listeners, not in the list.
    TwEnvironmentOptions(const TwEnvironmentOptions& other);
    // Properties and the temporary flag; the listeners stay this object's own.
    TwEnvironmentOptions& operator=(const TwEnvironmentOptions& other);
    ~TwEnvironmentOptions() override;

    bool IsTemporary() const { return temporary_; }

    // Appends unless already attached; the environment never owns a listener.
    void AddListener(TwEnvironmentListener* listener);
    // Every occurrence.
    void RemoveListener(TwEnvironmentListener* listener);
    // The listeners attached when the walk starts, the last attached first.
    void NotifyListeners();
    size_t ListenerCount() const { return listeners_.size(); }

    // Back to a fresh environment of `type` (the Uid stays) with the standard styles; a task
    // environment also gets the due list style and shows only the task pane.
    void SetUp(const ZepString& type);

    ZepString Type;
    TwTemplates Templates;
    TwRunningOptions RunningOptions;
    ZepString CalendarUid;
    ZepString CalendarServerUid;  // empty: the local calendar's entry

  private:
    std::vector<TwEnvironmentListener*> listeners_;
    bool temporary_ = false;
};

// TwEnvironmentOptions::NotifyListeners of every environment in the process-wide list, the
// most recently constructed first.
void TwNotifyAllEnvironments();
