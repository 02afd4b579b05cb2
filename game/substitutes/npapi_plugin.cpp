// A stand-in for the game's NPAPI plug-in: the three entry points a browser
// looks for, doing nothing. The client only installs and registers it.
#include <windows.h>

extern "C" {
__declspec(dllexport) short NP_GetEntryPoints(void*) { return 0; }
__declspec(dllexport) short NP_Initialize(void*) { return 0; }
__declspec(dllexport) short NP_Shutdown() { return 0; }
}
