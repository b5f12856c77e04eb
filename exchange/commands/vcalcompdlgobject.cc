/*
 * Makes the four export choices reachable by name as boolean properties, by tying each name to the
 * offset of its field in the object.
 */
#include "exchange/commands/vcalcompdlgobject.h"

#include "objectmodel/items/propertyrows.h"

TW_DEFINE_RECORD_CLASS(TwVCalCompDlgObject, u"TwVCalCompDlgObject", 0)

void TwVCalCompDlgObject::RegisterProperties(TwObjectClass& c) {
    // The tests find the panel's check boxes by these same names.
    const TwPropertyRow rows[] = {
        {u"VCalExportNormal", TW_OFFSET_OF(TwVCalCompDlgObject, VCalExportNormal),
         TwTypeOf<TwBoolType>},
        {u"VCalExportMicrosoft", TW_OFFSET_OF(TwVCalCompDlgObject, VCalExportMicrosoft),
         TwTypeOf<TwBoolType>},
        {u"VCalExportNetscape", TW_OFFSET_OF(TwVCalCompDlgObject, VCalExportNetscape),
         TwTypeOf<TwBoolType>},
        {u"VCalExportUseFilter", TW_OFFSET_OF(TwVCalCompDlgObject, VCalExportUseFilter),
         TwTypeOf<TwBoolType>},
    };
    TwAddPropertyRows(c, rows);
}
