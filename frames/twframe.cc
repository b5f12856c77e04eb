/*
 * Implements the tree of frames, each showing a component, routing commands and following the
 * focus among its children. A load runs from LoadComponent through RouteQueryDispatch to the
 * target frame's stack, and from there through Dispatch to the component factory. That stack holds
 * the frame's own handlers at the bottom and the stacks of its focused children above, with saved
 * depths telling how far to pop. Filters are collected up the parent chain and handed to live
 * queries by Refilter, which then descends to the children.
 */
#include "frames/twframe.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "datastore/livequery.h"
#include "exchange/textobject/textobjects.h"
#include "objectmodel/caldatemath/anyvalues.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/stringtypes.h"
#include "options/environment.h"
#include "options/filteroptions.h"
#include "options/options.h"
#include "options/runningoptions.h"
#include "options/viewoptionsets.h"
#include "platform/base/memorystream.h"
#include "platform/win/uifiledialog.h"
#include "platform/win/uiworkwindow.h"

namespace {

constexpr char16_t kOpen[] = u".zep:tw/open";
constexpr char16_t kTemplates[] = u".zep:tw/templates/";

std::vector<TwFrame*>& FrameList() {
    static std::vector<TwFrame*> frames;
    return frames;
}

std::function<bool()>& ModalTest() {
    static std::function<bool()> test;
    return test;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    // substr shortens to the text's length, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// The part of a URL before "?".
std::u16string_view MainPart(std::u16string_view url) {
    return url.substr(0, url.find(u'?'));
}

}  // namespace

TwDispatch* TwOnlineDispatcher::QueryDispatch(const TwDispatchRequest& request) {
    return request.Url == u".zep:tw/online" ? this : nullptr;
}

TwFrame::TwFrame(TwFrame* parent)
    : TwFrame(parent, parent ? parent->GetConnection() : ZepRef<XRemoteScheduleDataView>()) {}

// The constructor only stores the parent; it does not enter the frame in the parent's children_.
TwFrame::TwFrame(TwFrame* parent, ZepRef<XRemoteScheduleDataView> connection)
    : parent_(parent), connection_(std::move(connection)) {
    online_ = std::make_unique<TwOnlineDispatcher>(connection_);
    stack_.Push(online_.get());
    // Pushed after online_, so the frame itself is asked first. The two entries make baseDepth_ 2,
    // the floor to which ReleaseComponent pops.
    stack_.Push(this);
    baseDepth_ = stack_.GetDepth();
    sideDepth_ = 0;
    FrameList().push_back(this);
}

// The frame leaves the global list first, so code run by the teardown no longer meets it in
// AllFrames. The stack holds plain pointers and is therefore emptied before online_ is destroyed.
TwFrame::~TwFrame() {
    auto& frames = FrameList();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    ReleaseComponent();
    loadTimer_.reset();
    filterCopy_.reset();
    stack_.PopTo(0);
    online_.reset();
    liveQueries_.clear();
}

// This is the live list: a loop that may create or destroy frames has to take a snapshot, as
// TwAppDispatcher::Quit does.
const std::vector<TwFrame*>& TwFrame::AllFrames() {
    return FrameList();
}

void TwFrame::SetModalTest(std::function<bool()> test) {
    ModalTest() = std::move(test);
}

TwFrame* TwFrame::GetRoot() {
    TwFrame* at = this;
    while (at->parent_)
        at = at->parent_;
    return at;
}

void TwFrame::ContextChanged() {
    if (parent_)
        parent_->ContextChanged();
}

// Compares the names of direct children, then searches their subtrees, then climbs. The flags are
// split on the way: a descending call never climbs and a climbing call looks only at direct
// children. Passing both on would send the search back and forth between parent and child without
// end.
TwFrame* TwFrame::FindFrame(const ZepString& name, uint16_t flags) {
    if (name.IsEmpty())
        return this;
    for (size_t i = children_.size(); i-- > 0;) {
        if (children_[i]->name_ == name)
            return children_[i];
    }
    if (flags & kTwSearchSubtree) {
        for (size_t i = children_.size(); i-- > 0;) {
            if (TwFrame* found = children_[i]->FindFrame(name, kTwSearchSubtree))
                return found;
        }
    }
    if (parent_ && (flags & kTwSearchParents))
        return parent_->FindFrame(name, kTwSearchParents);
    return nullptr;
}

void TwFrame::StopLoadTimer() {
    if (loadTimer_)
        loadTimer_->Stop();
}

void TwFrame::LoadComponent(const ZepString& url, const ZepString& target, bool viaTimer) {
    if (viaTimer) {
        TwFrame* frame = FindFrame(target, kTwSearchParents | kTwSearchSubtree);
        if (!frame)
            return;
        // The timer and the pending URL live in the target frame, so timed loads for one target
        // replace each other wherever they were started.
        if (frame != this) {
            frame->LoadComponent(url, target, true);
            return;
        }
        if (!loadTimer_) {
            loadTimer_ = std::make_unique<UiTimer>();
            loadTimer_->SetTimeout(500);
            loadTimer_->SetTimeoutHandler(CallbackLink::To<TwFrame, &TwFrame::OnLoadTimer>(this));
        }
        pendingUrl_ = url;
        pendingTarget_ = target;
        loadTimer_->Start();  // a running timer starts over: only the last load is carried out
        return;
    }
    // The query carries kOpen and the component URL follows in Dispatch. With an empty target,
    // routing therefore sees kOpen and chooses "mainframe".
    if (TwDispatch* dispatch = RouteQueryDispatch(
            TwDispatchRequest{kOpen, target, kTwSearchParents | kTwSearchSubtree}))
        dispatch->Dispatch(url);
}

long TwFrame::OnLoadTimer(void*) {
    // Without an installed test nothing counts as modal.
    if (ModalTest() && ModalTest()())
        return 0;  // dropped in a modal state
    // Copies, because loading may start another timed load that overwrites the pending members
    // while they are still in use.
    const ZepString url = pendingUrl_;
    const ZepString target = pendingTarget_;
    LoadComponent(url, target, false);
    return 0;
}

TwDispatch* TwFrame::RouteQueryDispatch(const TwDispatchRequest& request) {
    // Only open and component requests get a default target: ".component:tw/formular?x" goes to
    // "beamer", ".component:tw/frameset" to "mainframe". Other commands with no target stay with
    // this frame. The second pass has a target, so the recursion ends there.
    if (request.TargetName.IsEmpty() && (request.Url == kOpen || TwIsComponentUrl(request.Url))) {
        TwDispatchRequest copy = request;
        copy.TargetName = MainPart(request.Url.View()) == u".component:tw/formular"
                              ? ZepString(u"beamer")
                              : ZepString(u"mainframe");
        return RouteQueryDispatch(copy);
    }
    TwFrame* frame = request.TargetName.IsEmpty() || request.TargetName == name_
                         ? this
                         : FindFrame(request.TargetName, request.SearchFlags);
    // Asks the whole stack, so a focused child's handlers come before the frame's own. An unknown
    // target gives null.
    return frame ? frame->stack_.QueryDispatch(request) : nullptr;
}

// Reaches every entry of the frame's stack, which includes the frame itself and its focused
// children.
void TwFrame::Route::SetActive(bool active, bool remember) {
    frame_->stack_.SetActive(active, remember);
}

TwDispatch* TwFrame::Route::QueryDispatch(const TwDispatchRequest& request) {
    return frame_->RouteQueryDispatch(request);
}

// Takes ownership of the component. An earlier one would be destroyed here without being asked, so
// ReleaseComponent has to come first. Null changes nothing.
void TwFrame::AttachWindow(TwComponent* component) {
    if (!component)
        return;
    component_.reset(component);
    stack_.ContextChanged();
    if (UiWindow* window = component->GetWindow()) {
        UiWindow* own = GetWindow();
        window->SetPosSizePixel(UiPoint(0, 0), own ? own->GetOutputSizePixel() : UiSize());
        window->Show();
    }
}

bool TwFrame::ReleaseComponent() {
    if (!component_)
        return true;
    if (!component_->CanClose())
        return false;
    component_.reset();
    // Drops whatever was pushed above the frame's own two entries. PopTo only discards pointers
    // and calls none of them, so their objects may already be gone.
    stack_.PopTo(baseDepth_);
    return true;
}

// The child's stack lies on this one as a plain pointer, so it is popped, with all above it,
// before the child disappears.
void TwFrame::RemoveChild(TwFrame* child) {
    if (child == activeChild_) {
        activeChild_ = nullptr;
        stack_.PopTo(activeDepth_);
    }
    if (child == sideChild_) {
        sideChild_ = nullptr;
        stack_.PopTo(sideDepth_);
    }
    if (child == defaultChild_)
        defaultChild_ = nullptr;
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void TwFrame::OnUrlLoaded(const ZepString&, const ZepString& newUrl) {
    currentUrl_ = newUrl;
}

bool TwFrame::HoldsFocus() const {
    UiWindow* window = const_cast<TwFrame*>(this)->GetWindow();
    return window && UiHoldsFocus(*window);
}

void TwFrame::Activate(TwFrame* child, bool active, bool remember) {
    child->route_.SetActive(active, remember);
}

// Losing focus only deactivates children for the moment; gaining it decides which child's stack
// lies on top. The active child lies below the side child, so a side child can come and go without
// disturbing it.
long TwFrame::HandleEvent(const TwWindowEvent& event) {
    if (event.code == kTwEventLoseFocus) {
        for (size_t i = children_.size(); i-- > 0;) {
            TwFrame* child = children_[i];
            UiWindow* window = child->GetWindow();
            // Without remember the child's OnActivate fires, but its remembered state, its place
            // on the stack and activeChild_ all stay, so its commands remain reachable.
            if (window && event.window && window->IsWindowOrChild(event.window) &&
                !child->HoldsFocus())
                Activate(child, false, false);
        }
        // Only the root saves, and only when the focus has left its whole window.
        if (!parent_ && !HoldsFocus()) {
            if (TwViewOptionSets* sets = GetViewOptionSets())
                sets->Save(false);
        }
        return 0;
    }
    if (event.code != kTwEventGetFocus)
        return 0;
    // When no child has the focus, it is passed on to the side, active or default child, in that
    // order, and the stack stays as it is.
    TwFrame* candidate = sideChild_ ? sideChild_ : activeChild_ ? activeChild_ : defaultChild_;
    if (candidate && !children_.empty() &&
        std::none_of(children_.begin(), children_.end(),
                     [](TwFrame* c) { return c->HoldsFocus(); })) {
        if (UiWindow* window = candidate->GetWindow())
            window->GrabFocus();
        return 0;
    }
    // The child on top is passed over: if it has the focus, nothing has to change.
    TwFrame* skip = sideChild_ ? sideChild_ : activeChild_;
    for (size_t i = children_.size(); i-- > 0;) {
        TwFrame* child = children_[i];
        if (child == skip || !child->HoldsFocus())
            continue;
        bool sideDropped = false;
        // The side child lies above the active one, so it must be popped before the active child
        // can be replaced.
        if (sideChild_) {
            stack_.PopTo(sideDepth_);
            Activate(sideChild_, false, true);
            sideChild_ = nullptr;
            sideDropped = true;
        }
        // An odd sidePane_ marks a side child, which is stacked on top of the active child instead
        // of replacing it. If another side child was just dropped, the active child was already
        // deactivated when that one came in, so it is not told twice.
        if (child->sidePane_ & 1) {
            if (activeChild_ && !sideDropped)
                Activate(activeChild_, false, false);
            sideChild_ = child;
            sideDepth_ = stack_.GetDepth();
            stack_.Push(&child->stack_);
            Activate(child, true, true);
        } else if (child != activeChild_) {
            if (activeChild_) {
                stack_.PopTo(activeDepth_);
                Activate(activeChild_, false, true);
            }
            activeChild_ = child;
            activeDepth_ = stack_.GetDepth();
            stack_.Push(&child->stack_);
            Activate(child, true, true);
        } else if (sideDropped) {
            // The focus returns from a side child to the child still active below. Its stack entry
            // and remembered state never went away, so a remembered activation would count as no
            // change and fire nothing.
            Activate(child, true, false);
        }
        stack_.ContextChanged();
        break;
    }
    return 0;
}

TwDispatch* TwFrame::QueryDispatch(const TwDispatchRequest& request) {
    const std::u16string_view url = request.Url.View();
    // Open and component requests are taken only when aimed at this frame; the commands below are
    // answered whatever the target.
    const bool targeted = request.TargetName.IsEmpty() || request.TargetName == name_;
    if (url == kOpen || TwIsComponentUrl(request.Url))
        return targeted ? this : nullptr;
    if (url == u".zep:tw/import" || url == u".zep:tw/pilotsync" || url == u".zep:Title" ||
        StartsWith(url, kTemplates))
        return this;
    return nullptr;
}

void TwFrame::Dispatch(const ZepString& url) {
    const std::u16string_view text = url.View();
    if (StartsWith(text, kTemplates)) {
        const std::u16string_view rest = text.substr(std::u16string_view(kTemplates).size());
        // Only the first slash splits: "A/b/c" gives property "A" and value "b/c". Without a slash
        // the value is empty.
        const size_t slash = rest.find(u'/');
        const ZepString property(rest.substr(0, slash));
        const ZepString value(slash == std::u16string_view::npos ? std::u16string_view()
                                                                 : rest.substr(slash + 1));
        if (TwViewOptionSets* sets = GetRoot()->GetViewOptionSets()) {
            // Save runs before SetOption, while the previous choice is still in place.
            sets->Save(false);
            sets->SetOption(property, value);
        }
        return;
    }
    if (text == kOpen)
        return;
    if (text == u".zep:tw/import") {
        ImportTextObjects();
        return;
    }
    if (TwComponentFactory* factory = TwIsComponentUrl(url))
        factory->Load(this, url);
    // ".zep:tw/pilotsync" does nothing.
}

namespace {

// The import's view of the frame's calendar connection.
class ConnectionTarget final : public TwTextObjectDataView {
  public:
    // Holds only a reference, so it must not outlive the connection; the import keeps it on the
    // stack for one call.
    explicit ConnectionTarget(XRemoteScheduleDataView& view) : view_(view) {}
    void updateContainer(const ZepString& container, const ZepString& calendarUid,
                         const TwSequence& updates) override {
        view_.updateContainer(container, calendarUid, updates);
    }

  private:
    XRemoteScheduleDataView& view_;
};

}  // namespace

// False means the dialog was not accepted, there is no connection or the file did not open; true
// means only that the importer ran.
bool TwFrame::ImportTextObjects() {
    UiFileDialog dialog(nullptr, 64);
    if (dialog.Execute() != 1 || !connection_)
        return false;
    std::ifstream in(dialog.GetPath(), std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    MemoryStream stream(bytes);
    ConnectionTarget target(*connection_);
    TwImportTextObjects(stream, target);
    return true;
}

void TwFrame::GetState(TwFeatureState& state) {
    state.Enabled = 1;
    const std::u16string_view url = state.Url.View();
    if (url == u".zep:Title") {
        TwViewOptionSets* sets = GetRoot()->GetViewOptionSets();
        ZepString title =
            sets && sets->GetEnvironment() ? sets->GetEnvironment()->Name : ZepString();
        state.State = TwAny(&title, TwUStringType::Instance());
        return;
    }
    // A template that is not the chosen one leaves State untouched, so a fresh state gives null
    // from GetBool rather than false.
    if (StartsWith(url, kTemplates) && !viewName_.IsEmpty()) {
        const std::u16string_view rest = url.substr(std::u16string_view(kTemplates).size());
        const size_t slash = rest.find(u'/');
        const ZepString property(rest.substr(0, slash));
        const std::u16string_view value =
            slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (TwViewOptionSets* sets = GetRoot()->GetViewOptionSets()) {
            const ZepString chosen = sets->GetOption(property);
            if (!chosen.IsEmpty() && chosen.View() == value)
                state.State = TwAnyFromBool(true);
        }
    }
}

// The nearest frame that has the named object in the given slot wins, then the root's running
// options. The caller gets a borrowed pointer, or null when neither has it.
TwObject* TwFrame::FindOptionSet(const ZepString& name, TwOptionSlot slot) {
    for (TwFrame* at = this; at; at = at->parent_) {
        TwObject* holder = slot == TwOptionSlot::kOwn     ? at->ownOptions_
                           : slot == TwOptionSlot::kStyle ? at->styleOptions_
                                                          : at->filterOptions_;
        if (holder) {
            if (TwObject* found = holder->GetObjectProperty(name))
                return found;
        }
    }
    TwViewOptionSets* sets = GetRoot()->GetViewOptionSets();
    if (!sets)
        return nullptr;
    TwRunningOptions& running = sets->GetWorkingCopy();
    if (name == u"RunningOptions")
        return &running;
    return running.GetObjectProperty(name);
}

void TwFrame::SetViewName(const ZepString& name) {
    viewName_ = name;
    // For "Day" this looks up "DayStyleOptions" in the own slot, then "DayFilterOptions" in the
    // filter slot. The style set stays borrowed, while the filter set is cloned.
    styleOptions_ = FindOptionSet(name + ZepString(u"StyleOptions"), TwOptionSlot::kOwn);
    SetFilterOptions(FindOptionSet(name + ZepString(u"FilterOptions"), TwOptionSlot::kFilter));
}

void TwFrame::SetFilterOptions(const TwObject* filter) {
    // An equal filter ends here and spares the live queries of this frame and its descendants new
    // conditions.
    if (filterCopy_ && filter && filterCopy_->GetClass() == filter->GetClass() &&
        filterCopy_->Equals(*filter))
        return;
    // The clone is finished before reset deletes the old copy, so the given filter may be an
    // object inside that copy. Null removes the frame's filter.
    filterCopy_.reset(filter ? filter->Clone() : nullptr);
    // The frame's own clone is its filter set: the one given may go away.
    filterOptions_ = filterCopy_.get();
    Refilter();
}

void TwFrame::MakeFilterConditions(TwSequence& conditions) {
    const int firstWeekday = TwGetOptions().FirstWeekDay - 1;
    for (TwFrame* at = this; at; at = at->parent_) {
        // Conditions are added from this frame up to the root; a frame without a TwFilterOptions
        // adds none.
        if (auto* filter = dynamic_cast<TwFilterOptions*>(at->filterOptions_))
            filter->MakeQuery(conditions, firstWeekday);
    }
}

void TwFrame::ApplyFilter(TwLiveQuery& query) {
    TwSequence conditions{TwPropertyQuery::StaticClass()};
    MakeFilterConditions(conditions);
    query.SetConditions(conditions);
    // Remembered through its token, so Refilter can reach the query later and notice when it is
    // gone.
    liveQueries_.push_back(query.GetAliveToken());
}

void TwFrame::Refilter() {
    TwSequence conditions{TwPropertyQuery::StaticClass()};
    MakeFilterConditions(conditions);
    // Tokens of vanished queries are dropped on the way, backwards so that erasing skips none.
    for (size_t i = liveQueries_.size(); i-- > 0;) {
        if (TwLiveQuery* query = liveQueries_[i]->Get())
            query->SetConditions(conditions);
        else
            liveQueries_.erase(liveQueries_.begin() + static_cast<ptrdiff_t>(i));
    }
    // A child's conditions include those of its ancestors, so each has to be worked out again.
    for (size_t i = children_.size(); i-- > 0;)
        children_[i]->Refilter();
}

// Returns the field at a zero-based index: "a;b;c" with index 1 and ';' cuts to "b;c" and gives
// "b". An index past the last field gives an empty string, just as an empty field does.
ZepString TwConvertString(const ZepString& text, size_t index, char16_t separator) {
    std::u16string_view rest = text.View();
    for (size_t i = 0; i < index; ++i) {
        const size_t at = rest.find(separator);
        if (at == std::u16string_view::npos)
            return {};
        rest = rest.substr(at + 1);
    }
    return ZepString(rest.substr(0, rest.find(separator)));
}
