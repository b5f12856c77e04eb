/*
 * Builds the root cell of a dialog from defaults and, on request, from its record. The defaults
 * are set first, so that what is read afterwards wins over them. The common part, the cell part
 * and the text are read in turn from one record, so these calls must keep their order and come
 * before the release.
 */
#include "dialogkit/keltopwindowcontrol.h"

const KelClassId KelTopWindowControl::kClassId{"KelTopWindowControl", &KelCellControl::kClassId};

KelTopWindowControl::KelTopWindowControl(KelControl* parent, KelControlList* list,
                                         KelActionHandler* owner)
    : KelCellControl(parent, list, owner) {
    Defaults();
}

KelTopWindowControl::KelTopWindowControl(KelControl* parent, KelControlList* list,
                                         KelActionHandler* owner, ResourceId id, bool read)
    : KelCellControl(parent, list, owner, id, kKelTopWindowControlClass) {
    Defaults();
    if (!read)
        return;
    ReadResource(list, owner, id);
    ReadCellPart(list, owner);
    text_ = ReadTextPart();
    ReleaseResource();
    SetHelpRoot(true);  // whatever the record says
}

// Both constructors come here, so a root made without a record gets the same margins and help
// root.
void KelTopWindowControl::Defaults() {
    SetLogicalMargins(6, 6, 6, 6);
    SetWindowHelpId(true);
    SetHelpRoot(true);
}

std::unique_ptr<KelControl> KelTopWindowControl::Create(KelControl* parent, KelControlList* list,
                                                        KelActionHandler* owner,
                                                        const ResourceId& id, bool read) {
    return std::make_unique<KelTopWindowControl>(parent, list, owner, id, read);
}
