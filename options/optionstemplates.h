// TwOptionsTemplates: a walk over the templates of one kind ("TaskFilter", "EventFilter",
// "TaskStyle", "EventStyle"): first the environment's own list of that kind, then the one of
// the options root. Lists are found by name ("TaskFilter" + "OptionsTemplates") on the
// Templates member of each. A short-lived value; the lists must outlive it.
//
//   TwOptionsTemplates walk(&environment, &options, u"TaskFilter");
//   for (TwNamedOptions* t = walk.First(); t; t = walk.Next()) ...
//   walk.FindByUid(u"overdue");
#pragma once

#include <cstdint>

#include "options/namedoptions.h"

class TwEnvironmentOptions;
class TwOptions;
class TwSequence;
class TwViewOptionSets;

class TwOptionsTemplates {
  public:
    // The held environment of the option sets and their options root.
    TwOptionsTemplates(const TwViewOptionSets& sets, const ZepString& kind);
    // Either may be null: its list is then empty. An unknown kind walks nothing.
    TwOptionsTemplates(TwEnvironmentOptions* environment, TwOptions* options,
                       const ZepString& kind);

    // Restarts in the environment's list; continues in the root's when that one is empty.
    TwNamedOptions* First();
    // Moves once from the environment's list to the root's; null at the end.
    TwNamedOptions* Next();
    // Null past the end of the current list.
    TwNamedOptions* Current() const;
    // Destroys the current entry and takes it out of its list.
    void RemoveCurrent();
    // A new default entry at the end of the environment's (true) or the root's list.
    TwNamedOptions* AppendNew(bool toEnvironment);

    // The first entry of the walk with that Name / Uid; null when none.
    TwNamedOptions* FindByName(const ZepString& name);
    TwNamedOptions* FindByUid(const ZepString& uid);

  private:
    bool inEnvironment_ = true;
    uint16_t position_ = 0;
    TwSequence* list_ = nullptr;
    ZepString listName_;
    TwEnvironmentOptions* environment_;
    TwOptions* options_;
};
