/*
 * Answers the commands for one selected item for as long as the object lives. Construction pushes
 * it onto the frame's provider stack and destruction pops it, each followed by a context change so
 * that menus can ask again who handles their commands. Activation loads the item's form into the
 * side pane. Changes go to the frame's remote connection, as update sequences or direct calls, and
 * not into the item. The item pointer may be null, and the connection is tested before it is used.
 */
#include "frames/twselectioncontroller.h"

#include "datastore/moduleresources.h"
#include "datastore/occurrenceid.h"
#include "datastore/twmodule.h"
#include "frames/twframe.h"
#include "frames/twmenubinder.h"
#include "objectmodel/datetypes.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/propertyrecords.h"
#include "objectmodel/recurrence/twrecurrency.h"
#include "objectmodel/stringtypes.h"
#include "objectmodel/uniqueid.h"
#include "objectmodel/urlargumentlist.h"
#include "platform/base/resourcemanager.h"
#include "platform/win/uimessagebox.h"

namespace {

constexpr uint16_t kMayChange = 0x100;

}  // namespace

// The server uid and the type are left out when empty, while calendaruid and uid are set
// regardless.
ZepString TwMakeFormUrl(const ZepString& container, const ZepString& uid,
                        const ZepString& calendarUid, const ZepString& serverUid, bool page) {
    TwUrlArgumentList arguments(u".component:tw/formular");
    if (!serverUid.IsEmpty())
        arguments.SetValue(u"serveruid", serverUid);
    arguments.SetValue(u"calendaruid", calendarUid);
    arguments.SetValue(u"uid", uid);
    if (page)
        arguments.SetValue(u"page", u"1");
    const ZepString type = TwItemTypeOfContainer(container);
    if (!type.IsEmpty())
        arguments.SetValue(u"type", type);
    ZepString url;
    arguments.GetUrl(url);
    return url;
}

TwSelectionController::TwSelectionController(TwObject* item, TwFrame* frame, ZepString uid,
                                             ZepString container, ZepString calendarUid,
                                             bool showsForm)
    : item_(item),
      frame_(frame),
      uid_(std::move(uid)),
      container_(std::move(container)),
      calendarUid_(std::move(calendarUid)),
      itemType_(TwItemTypeOfContainer(container_)),
      showsForm_(showsForm) {
    frame_->GetProviderStack().Push(this);
    frame_->GetProviderStack().ContextChanged();
    // A frame that is already active will not announce it again, so the controller is activated by
    // hand, with remember set because OnActivate ignores calls without it.
    if (frame_->IsActive())
        SetActive(true, true);
}

TwSelectionController::~TwSelectionController() {
    // Pop names no provider, so this controller has to be on top of the stack: controllers pushed
    // on one frame must be destroyed in reverse order.
    frame_->GetProviderStack().Pop();
    frame_->GetProviderStack().ContextChanged();
    if (IsActive() && showsForm_)
        frame_->LoadComponent(u".component:tw/noselection", u"beamer", true);
}

bool TwSelectionController::IsOccurrence() const {
    ZepString uid;
    return TwSplitOccurrenceId(uid_, uid, nullptr);
}

bool TwSelectionController::MayChange() const {
    TwAny mode;
    if (item_)
        item_->GetProperty(u"AccessMode", mode);
    const uint16_t* value = mode.As<uint16_t>(TwUInt16Type::Instance());
    // A missing item, a missing property or a value of another type counts as no permission. With
    // 0x100 as the mask, 0x101 passes and 0x0FF does not.
    return value && (*value & kMayChange);
}

TwDispatch* TwSelectionController::QueryDispatch(const TwDispatchRequest& request) {
    const auto url = request.Url.View();
    if (url == u".zep:tw/edit")
        return itemType_.IsEmpty() ? nullptr : this;
    if (url == u".zep:Cut" || url == u".zep:Copy")
        return this;
    // Returning null instead of a disabled state leaves the command open to other providers when
    // the item may not be changed.
    if (url == u".zep:tw/delete" || url == u".zep:tw/clonerecurrence" ||
        url == u".zep:tw/endrecurrence")
        return MayChange() ? this : nullptr;
    return nullptr;
}

void TwSelectionController::GetState(TwFeatureState& state) {
    state.Enabled = 1;
    // These two act on a single occurrence of a series. For other items that may be changed, the
    // commands are found but shown disabled.
    if (state.Url == u".zep:tw/clonerecurrence" || state.Url == u".zep:tw/endrecurrence")
        state.Enabled = IsOccurrence() ? 1 : 0;
}

void TwSelectionController::OnActivate(bool active, bool remember) {
    if (!remember)
        return;
    if (active)
        Edit();
    else if (showsForm_)
        frame_->LoadComponent(u".component:tw/noselection", u"beamer", true);
}

void TwSelectionController::Dispatch(const ZepString& url) {
    const auto text = url.View();
    if (text == u".zep:tw/edit") {
        frame_->LoadComponent(TwMakeFormUrl(container_, uid_, calendarUid_, {}, false), u"beamer",
                              true);
    } else if (text == u".zep:Copy") {
        Copy(false);
    } else if (text == u".zep:Cut") {
        Copy(true);
    } else if (text == u".zep:tw/delete") {
        DeleteSelection();
    } else if (text == u".zep:tw/clonerecurrence") {
        // The new uid is made and kept for GetNewUid even when there is no connection to send it
        // to.
        newUid_ = TwMakeUniqueId();
        if (const auto& view = frame_->GetConnection())
            view->removeRecurrency(container_, calendarUid_, uid_, newUid_);
    } else if (text == u".zep:tw/endrecurrence") {
        EndRecurrence();
    }
}

void TwSelectionController::Copy(bool thenDelete) {
    TwAny title;
    if (item_)
        item_->GetProperty(u"Title", title);
    if (!title.As<ZepString>(TwUStringType::Instance()))
        return;
    // The schedule's clipboard formats are not built yet: nothing reaches the clipboard, so a
    // cut must not delete what it could not copy.
    (void)thenDelete;
}

void TwSelectionController::DeleteSelection() {
    // An occurrence is deleted only after a Yes; if the resources for the question are missing, it
    // stays. Other items go without a question here.
    if (IsOccurrence()) {
        const ResourceManager* resources = TwModuleResources();
        if (!resources)
            return;
        UiMessageBox box(nullptr, *resources, 531);
        if (box.Execute() != kUiResultYes)
            return;
    }
    const auto& view = frame_->GetConnection();
    if (!view)
        return;
    TwSequence updates{TwPropertySetUpdate::StaticClass()};
    auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    update->Uid = uid_;
    update->Type = kTwUpdateRemove;
    view->updateContainer(container_, calendarUid_, updates);
}

void TwSelectionController::EndRecurrence() {
    if (!item_)
        return;
    TwAny rules;
    item_->GetProperty(u"Recurrencies", rules);
    const TwSequence* found = rules.As<TwSequence>(rules.GetType());
    ZepString uid;
    DateTime occurrence;
    if (!found || !TwSplitOccurrenceId(uid_, uid, &occurrence))
        return;
    // The edit works on a copy, and the whole sequence is sent under the type it came with. A rule
    // ending on day 90, cut at the occurrence of day 40, then ends on day 40; rules whose EndDate
    // holds another type go along unchanged.
    TwSequence copy = *found;
    for (size_t i = copy.GetLength(); i-- > 0;) {
        auto& rule = copy.At<TwRecurrency>(i);
        if (rule.EndDate.GetElementType() == TwDateTimeType::Instance())
            rule.EndDate.Set(&occurrence);
    }
    const auto& view = frame_->GetConnection();
    if (!view)
        return;
    TwSequence updates{TwPropertySetUpdate::StaticClass()};
    auto* update = static_cast<TwPropertySetUpdate*>(updates.InsertNew(0));
    update->Uid = uid_;
    update->Type = kTwUpdateModify;
    TwAddPropertyValue(update->Values, u"Recurrencies", TwAny(&copy, rules.GetType()));
    view->updateContainer(container_, calendarUid_, updates);
}

void TwSelectionController::ExecuteContextMenu(UiWindow* window, UiPoint position) {
    const auto container = container_.View();
    // Zero stands for no menu. Events are tested first, so a container name with both words gets
    // 258.
    uint16_t menu = 0;
    if (container.find(u"Events") != std::u16string_view::npos)
        menu = 258;
    else if (container.find(u"Tasks") != std::u16string_view::npos)
        menu = 257;
    if (!menu)
        return;
    TwContextMenu context(&frame_->GetRoot()->GetRouteProvider(), menu);
    context.Execute(window, position);
}
