// TwQueryFilter: who gives a live query the filter conditions of the place it shows its
// results in (a frame and its ancestors) and re-filters it when they change.
#pragma once

class TwLiveQuery;

class TwQueryFilter {
  public:
    virtual ~TwQueryFilter() = default;
    // Sets the query's filter conditions and keeps it for later re-filtering.
    virtual void ApplyFilter(TwLiveQuery& query) = 0;
};
