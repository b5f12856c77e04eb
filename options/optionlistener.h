// TwOptionListener: the base of the objects of a window that follow its view options (the
// day and month views, the combined view, the frame set). It attaches to the window's
// TwViewOptionSets on construction and is told before the options are saved and around every
// change of the chosen templates or the environment. A frame finds the option sets of its
// top window and hands them here.
//
//   class MonthView : public TwOptionListener {
//       void OnOptionsChanged() override { Relayout(); }
//   };
#pragma once

class TwViewOptionSets;

class TwOptionListener {
  public:
    // Appends itself to the listeners of `sets` (no check for duplicates).
    explicit TwOptionListener(TwViewOptionSets& sets);
    virtual ~TwOptionListener();
    TwOptionListener(const TwOptionListener&) = delete;
    TwOptionListener& operator=(const TwOptionListener&) = delete;

    virtual void OnOptionsSaving() {}
    virtual void OnOptionsChanging() {}
    virtual void OnOptionsChanged() {}

    // Null once the option sets are gone.
    TwViewOptionSets* GetViewOptionSets() const { return sets_; }

  private:
    friend class TwViewOptionSets;
    TwViewOptionSets* sets_;
};
