/*
 * Asks the user for a calendar server's login and password. TwAskForLogin copies the entry's
 * values into a TwLoginObject, runs a dialog over that record, and copies them back only when the
 * dialog ends with result 1. Any other result leaves the entry and the options unchanged. Before
 * the record's values are loaded, the dialog puts the entry's login and name into its text.
 */
#include "datastore/logindialog.h"

#include "datastore/moduleresources.h"
#include "dialogkit/kelcontrol.h"
#include "dialogkit/keldialog.h"
#include "objectmodel/items/propertyrows.h"
#include "objectmodel/numerictypes.h"
#include "objectmodel/stringtypes.h"
#include "options/options.h"
#include "platform/base/resourceid.h"

TW_DEFINE_RECORD_CLASS(TwLoginObject, u"TwLoginObject", 0)

void TwLoginObject::RegisterProperties(TwObjectClass& c) {
    using R = TwLoginObject;
    const TwPropertyRow rows[] = {
        {u"SavePassword", TW_OFFSET_OF(R, SavePassword), TwTypeOf<TwBoolType>},
        {u"Password", TW_OFFSET_OF(R, Password), TwTypeOf<TwUStringType>},
        {u"Login", TW_OFFSET_OF(R, Login), TwTypeOf<TwUStringType>},
    };
    TwAddPropertyRows(c, rows);
}

namespace {

constexpr uint32_t kLoginDialogStyle = 1280;

// The search resumes behind the inserted value, so a value that contains `name` itself cannot loop
// forever. With "$(ARG1)" and "bob", "for $(ARG1)!" matches at 4, becomes "for bob!", and the next
// search starts at 7.
ZepString ReplaceAll(ZepString text, std::u16string_view name, const ZepString& value) {
    for (int32_t at = text.Find(name); at >= 0;
         at = text.Find(name, static_cast<size_t>(at) + value.Length())) {
        text = text.Substring(0, static_cast<size_t>(at)) + value +
               text.Substring(static_cast<size_t>(at) + name.size());
    }
    return text;
}

class LoginDialog final : public KelDialog {
  public:
    LoginDialog(const ResourceManager& module, TwLoginObject& data,
                const TwCalendarServerPath& entry)
        : KelDialog(nullptr, ResourceId(kTwLoginDialogResource, kResourceTypeDialog, &module),
                    &data, kLoginDialogStyle),
          entry_(entry) {}

    void LoadValues() override {
        if (KelControl* text = GetControlList().FindByName(ZepString(u"!Text"))) {
            TwAny value;
            text->GetValue(value, this);
            // A missing control or a value that is not a string leaves the text as it is.
            if (const ZepString* shown = value.As<ZepString>(TwUStringType::Instance())) {
                ZepString replaced = ReplaceAll(*shown, u"$(ARG1)", entry_.Login);
                replaced = ReplaceAll(replaced, u"$(ARG2)", entry_.Name);
                text->SetValue(this, TwAny(&replaced, TwUStringType::Instance()));
            }
        }
        KelDialog::LoadValues();
    }

  private:
    // Not a copy: the caller's entry must outlive the dialog.
    const TwCalendarServerPath& entry_;
};

}  // namespace

bool TwAskForLogin(TwCalendarServerPath& entry) {
    const ResourceManager* module = TwModuleResources();
    if (!module)
        return false;
    TwLoginObject data;
    data.SavePassword = 0;
    data.Password = entry.Password;
    data.Login = entry.Login;
    int16_t result = 0;
    {
        LoginDialog dialog(*module, data, entry);
        result = dialog.Execute();
    }
    if (result != 1)
        return false;
    entry.Login = data.Login;
    entry.Password = data.Password;
    if (data.SavePassword) {
        // With no entry of this Uid in the options, the login still reaches the caller's entry.
        if (TwCalendarServerPath* saved = TwOptions::Get().FindCalendarServer(entry.Uid)) {
            saved->Login = data.Login;
            saved->Password = data.Password;
        }
    }
    // The typed password lives on only in the entries.
    data.Password = ZepString();
    return true;
}
