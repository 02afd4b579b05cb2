// The global functions every script state of the client has.
#pragma once

namespace Zarvo {

class IScriptManager;

// "print" and "_info": every argument in its text form, joined with ", ",
// written as one trace line. Nothing is returned.
void RegisterPrintFunctions(IScriptManager* manager);

}  // namespace Zarvo
