// Reading text objects from a stream: into new objects stored through a data view (the
// default calendar, the import command) or into one given object (a new user's defaults).
// See textobjectimporter.h for the meaning of the lines.
//
//   TwImportTextObjects(stream, dataView);       // Begin:TimeZones ... End:TimeZones
//   TwResource user = TwResource::NewUser();
//   TwImportTextObjectsForUser(stream, user);    // Begin:Resources, Name:Anne, End:Resources
#pragma once

#include "exchange/textobject/textobjectimporter.h"
#include "exchange/textobject/textobjectparser.h"
#include "platform/base/datastream.h"

// Feeds the stream from its position to its end, in chunks of 8,192 bytes, to a tokenizer
// for `receiver`, then ends the input.
void TwReadTextObjects(TwTextObjectReceiver& receiver, DataStream& stream);

// Stores every top-level block as a new object in "Client.Rights." + its name, under the
// calendar uid of its "user" parameter. Exceptions of the data view pass to the caller;
// objects stored before stay stored.
void TwImportTextObjects(DataStream& stream, TwTextObjectDataView& dataView);

// Applies the lines of every top-level block to `object`; nothing is stored.
void TwImportTextObjectsForUser(DataStream& stream, TwObject& object);

// Registers the record class TwCalendar (no properties), which the text of a default calendar
// may name. Calling it again does nothing.
void TwRegisterTextObjectClasses();
