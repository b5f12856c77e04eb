// The alarm actions of the module's own reminders: the real sound, window and mail, in the
// module's surroundings (its resources and configuration folder, the mail settings of the
// environment).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "datastore/filelocations.h"
#include "datastore/moduleresources.h"
#include "datastore/reminderscheduler.h"
#include "datastore/twalarmactions.h"
#include "datastore/twalarmcontext.h"
#include "datastore/twremindermail.h"
#include "options/propertydescriptors.h"
#include "platform/doc/mailfolders.h"
#include "platform/win/uimessagebox.h"

namespace {

// Mail settings: TIDE_MAIL_SMTP (the server's URL) and TIDE_MAIL_FROM (the user's address).
std::unique_ptr<MailFolders> MailFromEnvironment() {
    const char* server = std::getenv("TIDE_MAIL_SMTP");
    // An unset or empty server means no mail folders, and GetMailFolders then answers null.
    if (!server || !*server)
        return nullptr;
    MailSettings settings;
    settings.rootUrl = "mailbox:";
    if (const char* own = std::getenv("TIDE_MAIL_FROM"))
        settings.ownAddress = own;
    settings.server = {server, "", "", 10};
    return std::make_unique<MailFolders>(settings);
}

// Surroundings for one alarm call. Each context builds its own mail folders, so the environment is
// read again every time one is made.
class ModuleContext final : public TwAlarmContext {
  public:
    explicit ModuleContext(TwReminderScheduler* scheduler)
        : scheduler_(scheduler), folders_(MailFromEnvironment()) {}

    void AddSnooze(const ZepString& uid, const DateTime& time) override {
        // SendMail passes no scheduler, so a snooze added through its context is dropped.
        if (scheduler_)
            scheduler_->AddSnooze(uid, time);
    }
    void OpenInNewFrame(const ZepString& url) override {
        // The frames load it once they exist; until then the address is only reported.
        std::fprintf(stderr, "open %s\n", url.ToUtf8().c_str());
    }
    std::filesystem::path GetConfigDirectory() const override { return TwGetConfigDir().ToUtf8(); }
    ResourceManager& GetResources() override {
        // Dereferences without a check, so a context may only be used once TwModuleResources is
        // known to be non-null; Run and SendMail test that before they make one.
        return const_cast<ResourceManager&>(*TwModuleResources());
    }
    // The context keeps ownership; the pointer is valid only while the context lives.
    MailFolders* GetMailFolders() override { return folders_.get(); }
    std::optional<ZepString> GetEventLabel(const ZepString& property) override {
        const TwItemPropertyList* list = TwItemPropertyList::ForType(u"Event");
        // Without a property list for events there is no label to give, which differs from an
        // empty label.
        if (!list)
            return std::nullopt;
        return list->GetLabel(property);
    }

  private:
    TwReminderScheduler* scheduler_;
    std::unique_ptr<MailFolders> folders_;
};

// Holds no state of its own: Run and SendMail each build a context on the stack, which is gone
// when the call returns, so nothing they call may keep a reference to it.
class ModuleActions final : public TwReminderActions {
  public:
    void Run(TwReminderScheduler& scheduler, const TwDueAlarm& alarm,
             TwAlarmEvent& event) override {
        if (!TwModuleResources())
            return;
        ModuleContext context(&scheduler);
        TwRunAlarmActions(context, alarm, event);
    }
    void SendMail(const TwDueAlarm& alarm, TwAlarmEvent& event) override {
        if (!TwModuleResources())
            return;
        ModuleContext context(nullptr);
        TwSendReminderMail(context, event, alarm.formUrl, alarm.reminderIndex);
    }
    void ShowMissed(const ZepString& text) override {
        // The text comes ready to show, so this needs neither the module's resources nor a
        // context.
        UiMessageBox box(nullptr, kUiMessageOk | kUiMessageIconInfo, text);
        box.Execute();
    }
};

}  // namespace

std::shared_ptr<TwReminderActions> TwModuleReminderActions() {
    // Made on the first call and shared by every caller. The static keeps its own reference, so
    // the object survives callers that release theirs.
    static const auto actions = std::make_shared<ModuleActions>();
    return actions;
}
