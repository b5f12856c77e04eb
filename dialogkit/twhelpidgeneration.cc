// The generation run: which keys the resource module holds.
#include <fstream>
#include <memory>

#include "dialogkit/kelcontrol.h"
#include "dialogkit/kelcontrollist.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/twhelpidregistry.h"
#include "platform/base/resourcemanager.h"
#include "platform/base/resourcerecord.h"
#include "platform/win/uiapplication.h"
#include "platform/win/uicommandmenu.h"
#include "platform/win/uicommandtoolbox.h"
#include "platform/win/uiworkwindow.h"

namespace {

constexpr uint16_t kFirstResource = 256;
constexpr uint16_t kLastResource = 32767;
// The records walked: cells (non-modal windows), top windows (dialogs), menus, tool boxes.
constexpr uint16_t kTreeTypes[] = {410, 421, kResourceTypeCommandMenu, kResourceTypeCommandToolBox};
// The hidden work window the tool boxes are built in.
constexpr uint32_t kHiddenStyle = 0x80000000;

}  // namespace

void TwHelpIdRegistry::AddMenu(const UiCommandMenu& menu) {
    for (size_t i = menu.GetItemCount(); i-- > 0;) {
        AddKey(menu.GetItem(i).command, true);
        if (const UiCommandMenu* sub = menu.GetSubmenu(i))
            AddMenu(*sub);
    }
}

void TwHelpIdRegistry::AddControlTree(const KelControl& control) {
    if (control.WindowCarriesHelpId())
        AddKey(control.GetHelpKey(), true);
    for (uint16_t i = control.GetChildCount(); i-- > 0;) {
        if (const KelControl* child = control.GetChild(i))
            AddControlTree(*child);
    }
}

bool TwHelpIdRegistry::GenerateIds(const ResourceManager& resources,
                                   const std::filesystem::path& addFile) {
    if (std::ifstream add(addFile, std::ios::binary); add)
        ReadAddFile(add);

    std::unique_ptr<UiWorkWindow> hidden;
    for (uint32_t number = kFirstResource; number <= kLastResource; ++number) {
        for (uint16_t type : kTreeTypes) {
            if (!resources.Has(type, static_cast<uint16_t>(number)))
                continue;
            if (type == kResourceTypeCommandMenu) {
                AddMenu(UiCommandMenu(resources, static_cast<uint16_t>(number)));
                continue;
            }
            if (type == kResourceTypeCommandToolBox) {
                if (!hidden)
                    hidden = std::make_unique<UiWorkWindow>(nullptr, kHiddenStyle);
                UiCommandToolBox box(hidden.get(), resources, static_cast<uint16_t>(number));
                for (size_t i = box.GetItemCount(); i-- > 0;)
                    AddKey(box.GetItem(i).command, true);
                continue;
            }
            // A damaged record yields no keys; the run goes on with the next one.
            try {
                KelControlList list;
                auto root = KelCreatorRegistry::Create(
                    nullptr, &list, nullptr,
                    ResourceId(static_cast<uint16_t>(number), type, &resources), true);
                if (root && root->IsHelpRoot())
                    AddControlTree(*root);
            } catch (const ResourceError&) {
            }
        }
    }

    hidden.reset();
    if (!WriteFileAt(path_, false))
        return false;
    return WriteFileAt(path_.parent_path() / "twhelp.hid", true);
}

bool TwGenerateHelpIds(const ResourceManager& resources) {
    if (UiApplication::Instance().GetMode() != kUiModeHelpIdGeneration)
        return false;
    TwHelpIdRegistry generation(true, TwHelpIdRegistry::ConfigDirectory());
    return generation.GenerateIds(resources);
}
