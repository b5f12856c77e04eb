#include "dialogkit/twregisterfactories.h"

#include "dialogkit/kelcellcontrol.h"
#include "dialogkit/kelchoicecontrols.h"
#include "dialogkit/kelcreatorregistry.h"
#include "dialogkit/keleditenginecontrol.h"
#include "dialogkit/kelfieldcontrols.h"
#include "dialogkit/kelfixedtextcontrol.h"
#include "dialogkit/kelgroupboxcontrol.h"
#include "dialogkit/kelhtabcontrol.h"
#include "dialogkit/kellistboxcontrol.h"
#include "dialogkit/kelpushbuttoncontrol.h"
#include "dialogkit/kelsimplecontrols.h"
#include "dialogkit/keltabcontrol.h"
#include "dialogkit/keltablecontrol.h"
#include "dialogkit/keltabpagecontrol.h"
#include "dialogkit/keltopwindowcontrol.h"
#include "dialogkit/kelzordercontrol.h"

void TwRegisterFactories() {
    // In this order.
    KelCreatorRegistry::Register(411, &KelGroupBoxControl::Create);
    KelCreatorRegistry::Register(401, &KelFixedTextControl::Create);
    KelCreatorRegistry::Register(410, &KelCellControl::Create);
    KelCreatorRegistry::Register(403, &KelEditControl::Create);
    KelCreatorRegistry::Register(413, &KelPushButtonControl::Create);
    KelCreatorRegistry::Register(406, &KelTabPageControl::Create);
    KelCreatorRegistry::Register(407, &KelTabControl::Create);
    KelCreatorRegistry::Register(408, &KelHTabControl::Create);
    KelCreatorRegistry::Register(405, &KelTableControl::Create);
    KelCreatorRegistry::Register(421, &KelTopWindowControl::Create);
    KelCreatorRegistry::Register(414, &KelCheckBoxControl::Create);
    KelCreatorRegistry::Register(415, &KelRadioButtonControl::Create);
    KelCreatorRegistry::Register(417, &KelListBoxControl::Create);
    KelCreatorRegistry::Register(422, &KelDateControl::Create);
    KelCreatorRegistry::Register(423, &KelTimeControl::Create);
    KelCreatorRegistry::Register(424, &KelEditEngineControl::Create);
    KelCreatorRegistry::Register(425, &KelFixedLineControl::Create);
    KelCreatorRegistry::Register(428, &KelGenericControl::Create);
    KelCreatorRegistry::Register(427, &KelZOrderControl::Create);
    KelCreatorRegistry::Register(429, &KelNumericControl::Create);
    KelCreatorRegistry::Register(431, &KelComboBoxControl::Create);
    KelCreatorRegistry::Register(430, &KelFixedImageControl::Create);
}
