/*
 * Keeps one window's filter and style choices in step with its environment, the templates and its
 * listeners. Values come from the environment's running options, are overlaid by the chosen
 * templates, and go back through Save. On the way out, saved_ decides whether the running options
 * are rewritten, and backup_ decides which templates are. A chosen template's Uid is stored under
 * its kind, such as "TaskStyle", and its content under that name plus "Options".
 */
#include "options/viewoptionsets.h"

#include <algorithm>
#include <cassert>

#include "datastore/moduleresources.h"
#include "options/optionlistener.h"
#include "options/options.h"
#include "options/optionsfile.h"
#include "options/optionstemplates.h"
#include "options/optionstrings.h"

namespace {

// The kinds in the order every walk over all four takes.
constexpr const char16_t* kKinds[] = {u"EventFilter", u"EventStyle", u"TaskFilter", u"TaskStyle"};

// The one counter of template menu item ids, shared by every menu and never reset.
uint16_t gNextMenuId = 5000;

uint16_t NextMenuId() {
    return gNextMenuId++;
}

ZepString Options(const ZepString& kind) {
    return kind + ZepString(u"Options");
}

ZepString TemplateCommand(const ZepString& kind) {
    return ZepString(u".zep:tw/templates/") + kind;
}

}  // namespace

TwViewOptionSets::TwViewOptionSets(TwCalendarServer* server, TwEnvironmentOptions* environment,
                                   TwOptions* options)
    : working_(std::make_unique<TwRunningOptions>(environment->RunningOptions)),
      saved_(std::make_unique<TwRunningOptions>(environment->RunningOptions)),
      running_(&environment->RunningOptions),
      environment_(environment),
      server_(server),
      options_(options ? options : &TwGetOptions()) {
    listeners_.reserve(5);
    LoadAllFromTemplates();
    environment_->AddListener(this);
}

// The delegated constructor works on the raw pointer while the parameter still owns the
// environment. Once moved, it stays in ownedTemporary_ until destruction, even after
// SwitchEnvironment has gone on to another one.
TwViewOptionSets::TwViewOptionSets(TwCalendarServer* server,
                                   std::unique_ptr<TwEnvironmentOptions> temporary,
                                   TwOptions* options)
    : TwViewOptionSets(server, temporary.get(), options) {
    assert(environment_->IsTemporary() && "only temporary environments are owned");
    ownedTemporary_ = std::move(temporary);
}

// Leaving the environment first keeps its notices from replacing the working copy while Save
// writes it back. Save still tells the listeners, so their sets_ pointers are cleared after it.
TwViewOptionSets::~TwViewOptionSets() {
    environment_->RemoveListener(this);
    Save(false);
    for (TwOptionListener* listener : listeners_)
        listener->sets_ = nullptr;
}

void TwViewOptionSets::Detach(TwOptionListener* listener) {
    auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end())
        listeners_.erase(found);
}

void TwViewOptionSets::Tell(Notice notice) {
    // A callback may attach or detach listeners, which would invalidate iterators into listeners_,
    // so the walk uses a copy. With A, B and C attached, if A detaches B, the search below misses
    // B and C is told next.
    const std::vector<TwOptionListener*> attached = listeners_;
    for (TwOptionListener* listener : attached) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
            continue;  // detached by an earlier one
        switch (notice) {
            case Notice::kSaving:
                listener->OnOptionsSaving();
                break;
            case Notice::kChanging:
                listener->OnOptionsChanging();
                break;
            case Notice::kChanged:
                listener->OnOptionsChanged();
                break;
        }
    }
}

ZepString TwViewOptionSets::GetOption(const ZepString& name) const {
    TwAny value;
    working_->GetProperty(name, value);
    const auto* text = value.As<ZepString>(TwUStringType::Instance());
    return text ? *text : ZepString();
}

void TwViewOptionSets::SetOption(const ZepString& name, const ZepString& value) {
    working_->SetProperty(name, TwAny(&value, TwUStringType::Instance()));
    // Loading comes before the notices, so listeners already read the new option set in
    // OnOptionsChanging.
    LoadAllFromTemplates();
    if (name.Find(u"Filter") >= 0 && value.IsEmpty()) {
        const TwObjectClass* c = working_->GetClass();
        const int32_t index = c->FindProperty(Options(name));
        if (index >= 0) {
            const TwType* type = c->GetPropertyAt(index).type;
            void* fresh = type->CreateValue();
            type->Copy(fresh, working_->GetPropertyAddressAt(index));
            type->DestroyValue(fresh);
        }
    }
    notifying_ = true;
    Tell(Notice::kChanging);
    Tell(Notice::kChanged);
    notifying_ = false;
}

void TwViewOptionSets::Save(bool force) {
    if (!working_->Equals(*saved_))
        running_->AssignProperties(*working_);
    // Listeners are told before the templates are written, so what they put into the working
    // option sets in OnOptionsSaving still reaches the templates.
    Tell(Notice::kSaving);
    for (const char16_t* kind : kKinds)
        StoreToTemplate(kind, force);
    if (environment_->IsTemporary())
        options_->DefaultEnvironment.AssignProperties(*environment_);
    TwSaveOptions(*options_, TwOptionsFilePath());
}

// Makes both copies equal to the running options, so Save leaves those alone until the working
// copy differs. A template load that brings other content counts as a difference.
void TwViewOptionSets::TakeRunningOptions() {
    working_->AssignProperties(*running_);
    saved_->AssignProperties(*running_);
}

// OnOptionsChanging goes out while the working copy still has the old values, OnOptionsChanged
// once the new ones are in.
void TwViewOptionSets::OnEnvironmentChanged() {
    Tell(Notice::kChanging);
    TakeRunningOptions();
    LoadAllFromTemplates();
    Tell(Notice::kChanged);
}

void TwViewOptionSets::SwitchEnvironment(const ZepString& uid) {
    if (environment_->Uid == uid)
        return;
    TwEnvironmentOptions* next = options_->FindEnvironment(uid);
    if (!next)
        return;
    // Save writes through running_ and environment_, so it must run before they move; later, the
    // old settings would land in the new environment.
    Save(false);
    running_ = &next->RunningOptions;
    TakeRunningOptions();
    // Templates are looked up in the environment being shown.
    TwEnvironmentOptions* previous = environment_;
    environment_ = next;
    LoadAllFromTemplates();
    notifying_ = true;
    Tell(Notice::kChanged);
    notifying_ = false;
    previous->RemoveListener(this);
    next->AddListener(this);
}

TwNamedOptions* TwViewOptionSets::FindTemplate(const ZepString& kind, const ZepString& uid) const {
    return TwOptionsTemplates(environment_, options_, kind).FindByUid(uid);
}

// The template's content goes into both the working set and the backup, so right after a load
// StoreToTemplate sees no edit. With no template chosen, or none found, both stay as they are.
void TwViewOptionSets::LoadFromTemplate(const ZepString& kind) {
    if (!backup_)
        backup_ = std::make_unique<TwTemplateBackup>();
    const ZepString uid = GetOption(kind);
    if (uid.IsEmpty())
        return;
    const TwNamedOptions* found = FindTemplate(kind, uid);
    if (!found)
        return;
    if (TwObject* member = working_->GetObjectProperty(Options(kind)))
        member->AssignProperties(*found);
    if (TwObject* member = backup_->GetObjectProperty(Options(kind)))
        member->AssignProperties(*found);
}

void TwViewOptionSets::LoadAllFromTemplates() {
    for (const char16_t* kind : kKinds)
        LoadFromTemplate(kind);
}

// An edit shows as a difference from the backup: if TaskStyleOptions changed since its load, the
// template whose Uid is stored under "TaskStyle" takes the new content. Equal sets are written
// only with force.
void TwViewOptionSets::StoreToTemplate(const ZepString& kind, bool force) {
    if (!backup_)
        return;
    const TwObject* current = working_->GetObjectProperty(Options(kind));
    const TwObject* loaded = backup_->GetObjectProperty(Options(kind));
    if (!current || !loaded)
        return;
    if (current->Equals(*loaded) && !force)
        return;
    if (TwNamedOptions* found = FindTemplate(kind, GetOption(kind)))
        found->AssignProperties(*current);
}

void TwViewOptionSets::FillTemplateMenu(const ZepString& kind, UiPopupMenu& menu) const {
    TwOptionsTemplates walk(environment_, options_, kind);
    for (TwNamedOptions* t = walk.First(); t; t = walk.Next()) {
        const uint16_t id = NextMenuId();
        menu.InsertItem(id, t->Name);
        menu.SetItemCommand(id, TemplateCommand(kind) + ZepString(u"/") + t->Uid);
    }
}

// For "Task", a template with Uid overdue gets the command .zep:tw/templates/TaskFilter/overdue,
// and the no-filter item the same path without a Uid.
std::unique_ptr<UiPopupMenu> TwViewOptionSets::CreateFilterMenu(const ZepString& prefix) const {
    auto menu = std::make_unique<UiPopupMenu>();
    const ZepString kind = prefix + ZepString(u"Filter");
    FillTemplateMenu(kind, *menu);
    menu->InsertSeparator();
    const uint16_t none = NextMenuId();
    menu->InsertItem(none, TwModuleString(kTwStringNoFilter));
    menu->SetItemCommand(none, TemplateCommand(kind));
    const uint16_t edit = NextMenuId();
    menu->InsertItem(edit, TwModuleString(kTwStringEditFilters));
    menu->SetItemCommand(edit, u".zep:tw/editfilters");
    return menu;
}

std::unique_ptr<UiPopupMenu> TwViewOptionSets::CreateStyleMenu(const ZepString& prefix) const {
    auto menu = std::make_unique<UiPopupMenu>();
    FillTemplateMenu(prefix + ZepString(u"Style"), *menu);
    menu->InsertSeparator();
    const uint16_t edit = NextMenuId();
    menu->InsertItem(edit, TwModuleString(kTwStringEditViews));
    menu->SetItemCommand(edit, u".zep:tw/editviews");
    return menu;
}
