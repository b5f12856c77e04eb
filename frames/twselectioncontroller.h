// TwSelectionController: the dispatcher of the one selected event or task of a view. Pushed on
// the view's frame while the item is selected, it answers the item commands (edit, cut, copy,
// delete, and cutting an occurrence out of a series), shows the item's form in the side pane
// while it is active and opens the item's context menu. The view destroys it when the
// selection goes.
#pragma once

#include "frames/twdispatch.h"
#include "objectmodel/twobject.h"
#include "platform/win/uitypes.h"

class TwFrame;
class UiWindow;

class TwSelectionController : public TwDispatcher {
  public:
    TwSelectionController(TwObject* item, TwFrame* frame, ZepString uid, ZepString container,
                          ZepString calendarUid, bool showsForm);
    ~TwSelectionController() override;

    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    void Dispatch(const ZepString& url) override;
    void GetState(TwFeatureState& state) override;
    void OnActivate(bool active, bool remember) override;

    void Edit() { Dispatch(u".zep:tw/edit"); }
    void DeleteSelection();
    void ExecuteContextMenu(UiWindow* window, UiPoint position);
    const ZepString& GetNewUid() const { return newUid_; }
    bool IsOccurrence() const;

  private:
    bool MayChange() const;
    void Copy(bool thenDelete);
    void EndRecurrence();

    TwObject* item_;
    TwFrame* frame_;
    ZepString uid_;
    ZepString container_;
    ZepString calendarUid_;
    ZepString itemType_;
    ZepString newUid_;
    bool showsForm_;
};

// ".component:tw/formular" with serveruid (when given), calendaruid, uid, page "1" (with the
// flag) and type "event" or "task" after the container.
ZepString TwMakeFormUrl(const ZepString& container, const ZepString& uid,
                        const ZepString& calendarUid, const ZepString& serverUid, bool page);
