// The global functions every script state of the client has.
#pragma once

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

class IScriptManager;

// "print" and "_info": every argument in its text form, joined with ", ",
// written as one trace line. Nothing is returned.
void RegisterPrintFunctions(IScriptManager* manager);

// The global name as a read-only table of the texts values[i] under keys[i]:
// reading works as on any table, assigning a field is a script error.
void SetReadOnlyGlobalTable(IScriptManager* manager, const char* name, const Array<WString>& keys,
                            const Array<WString>& values);

}  // namespace Zarvo
