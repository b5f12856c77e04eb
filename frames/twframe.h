// TwFrame: a named node of the tree of places where components are shown (a top window, the
// frame set's "mainframe" and "beamer", panes). A frame hosts at most one component, owns the
// calendar connection its components use, routes command URLs to whatever is active inside it
// through its provider stack, and loads component URLs into itself or a named frame, at once
// or after 500 ms (of several deferred loads in that time only the last is carried out).
// Frames do not own their children: whoever creates a child frame appends it, removes it
// (RemoveChild) and destroys it.
//
// The frame's filter conditions (its own filter set and every ancestor's) follow every live
// query opened in it (ApplyFilter) and are sent again when a filter set changes.
//
//   frame.LoadComponent(u".component:tw/noselection", u"beamer", true);
//   TwDispatch* d = frame.RouteQueryDispatch({u".zep:tw/beamer", {}, 3});
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datastore/queryfilter.h"
#include "frames/twcomponent.h"
#include "frames/twdispatch.h"
#include "objectmodel/alivetoken.h"
#include "objectmodel/twobject.h"
#include "platform/win/uitimer.h"
#include "remote/interfaces.h"

class TwLiveQuery;
class TwViewOptionSets;
class UiWindow;

inline constexpr uint16_t kTwEventKeyInput = 4;
inline constexpr uint16_t kTwEventKeyUp = 5;
inline constexpr uint16_t kTwEventGetFocus = 6;
inline constexpr uint16_t kTwEventLoseFocus = 7;

// A window event as frames see it: the code, the window it happened in, the key code
// (low 12 bits the key, 0x1000 Shift, 0x2000 Ctrl) for key events.
struct TwWindowEvent {
    uint16_t code = 0;
    UiWindow* window = nullptr;
    uint16_t keyCode = 0;
};

// Which option slot FindOptionSet reads.
enum class TwOptionSlot { kOwn, kStyle, kFilter };

// The dispatcher of ".zep:tw/online" that every frame carries with its connection.
class TwOnlineDispatcher final : public TwDispatcher {
  public:
    explicit TwOnlineDispatcher(ZepRef<XRemoteScheduleDataView> connection)
        : connection_(std::move(connection)) {}
    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;

  private:
    TwAliveAnchor<TwOnlineDispatcher> alive_{this};
    ZepRef<XRemoteScheduleDataView> connection_;
};

class TwFrame : public TwDispatcher, public TwContextListener, public TwQueryFilter {
  public:
    // Takes the parent's connection.
    explicit TwFrame(TwFrame* parent);
    TwFrame(TwFrame* parent, ZepRef<XRemoteScheduleDataView> connection);
    ~TwFrame() override;

    // The dispatch face.
    void Dispatch(const ZepString& url) override;
    void GetState(TwFeatureState& state) override;
    TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;
    // 1 when consumed.
    virtual long HandleEvent(const TwWindowEvent& event);
    virtual void OnUrlLoaded(const ZepString& oldUrl, const ZepString& newUrl);
    virtual bool IsTopLevel() const { return false; }
    virtual void AttachWindow(TwComponent* component);
    virtual void LoadComponent(const ZepString& url, const ZepString& target, bool viaTimer);
    virtual UiWindow* GetWindow() = 0;
    virtual TwViewOptionSets* GetViewOptionSets() { return nullptr; }

    // TwContextListener: forwards to the parent.
    void ContextChanged() override;

    TwFrame* GetRoot();
    TwFrame* GetParent() const { return parent_; }
    const ZepRef<XRemoteScheduleDataView>& GetConnection() const { return connection_; }
    TwFrame* FindFrame(const ZepString& name, uint16_t flags);
    bool ReleaseComponent();
    void AddChild(TwFrame* child) { children_.push_back(child); }
    void RemoveChild(TwFrame* child);
    const std::vector<TwFrame*>& GetChildren() const { return children_; }
    void SetDefaultChild(TwFrame* child) { defaultChild_ = child; }
    TwFrame* GetActiveChild() const { return activeChild_; }
    TwFrame* GetActiveSideChild() const { return sideChild_; }
    void SetSidePane(uint16_t flags) { sidePane_ = flags; }
    uint16_t GetSidePane() const { return sidePane_; }

    void SetName(const ZepString& name) { name_ = name; }
    const ZepString& GetName() const { return name_; }
    TwComponent* GetComponent() const { return component_.get(); }
    const ZepString& GetCurrentUrl() const { return currentUrl_; }
    TwFrameSubProvider& GetProviderStack() { return stack_; }
    // What menus, tool boxes, keys and context menus of the window are bound to.
    TwDispatchProvider& GetRouteProvider() { return route_; }
    TwDispatch* RouteQueryDispatch(const TwDispatchRequest& request);
    void StopLoadTimer();
    bool HasPendingLoad() const { return loadTimer_ && loadTimer_->IsActive(); }
    const TwRef<TwAliveToken<TwFrame>>& GetAliveToken() const { return alive_.Token(); }

    // View options and filters.
    TwObject* FindOptionSet(const ZepString& name, TwOptionSlot slot);
    void SetViewName(const ZepString& name);
    const ZepString& GetViewName() const { return viewName_; }
    // The frame keeps a clone: no pointer to the option set given is kept.
    void SetFilterOptions(const TwObject* filter);
    void SetOwnOptions(TwObject* options) { ownOptions_ = options; }
    TwObject* GetFilterOptions() const { return filterCopy_.get(); }
    void ApplyFilter(TwLiveQuery& query) override;
    // This frame's filter conditions and every ancestor's, as TwPropertyQuery entries.
    void MakeFilterConditions(TwSequence& conditions);
    size_t GetLiveQueryCount() const { return liveQueries_.size(); }
    // ".zep:tw/import": the text objects of a file the user chooses go into the calendar of the
    // frame's connection. False when cancelled or the file cannot be read.
    bool ImportTextObjects();

    // Every frame of the process, in creation order.
    static const std::vector<TwFrame*>& AllFrames();
    // The platform's modal state, in which deferred loads are dropped.
    static void SetModalTest(std::function<bool()> test);

  protected:
    // The hooks of the two- and one-argument notifications; empty here.
    virtual void OnHook2(void*, void*) {}
    virtual void OnHook1(void*) {}

  private:
    class Route final : public TwDispatchProvider {
      public:
        explicit Route(TwFrame* frame) : frame_(frame) {}
        void SetActive(bool active, bool remember) override;
        TwDispatch* QueryDispatch(const TwDispatchRequest& request) override;

      private:
        TwFrame* frame_;
    };

    void Construct();
    long OnLoadTimer(void*);
    void Refilter();
    bool HoldsFocus() const;
    void Activate(TwFrame* child, bool active, bool remember);

    TwAliveAnchor<TwFrame> alive_{this};
    std::vector<TwFrame*> children_;
    TwFrame* parent_;
    // The state record.
    std::unique_ptr<UiTimer> loadTimer_;
    ZepString pendingUrl_;
    ZepString pendingTarget_;
    std::vector<TwRef<TwAliveToken<TwLiveQuery>>> liveQueries_;
    TwObjectCopy filterCopy_;
    uint16_t sidePane_ = 0;
    ZepRef<XRemoteScheduleDataView> connection_;
    std::unique_ptr<TwOnlineDispatcher> online_;

    ZepString name_;
    TwFrameSubProvider stack_{this};
    std::unique_ptr<TwComponent> component_;
    TwFrame* defaultChild_ = nullptr;
    TwFrame* activeChild_ = nullptr;
    TwFrame* sideChild_ = nullptr;
    size_t activeDepth_ = 0;
    size_t sideDepth_ = 0;
    size_t baseDepth_ = 0;
    ZepString viewName_;
    TwObject* ownOptions_ = nullptr;
    TwObject* styleOptions_ = nullptr;
    TwObject* filterOptions_ = nullptr;
    Route route_{this};
    ZepString currentUrl_;
};

// The token at `index` (from 0) of `text` split at `separator`; empty past the last.
ZepString TwConvertString(const ZepString& text, size_t index, char16_t separator);
