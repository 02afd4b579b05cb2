/*
 * Keeps one AppState and one AppServices for the process; resetting the state leaves the filled
 * service slots alone.
 */
#include "app_services.h"
#include "app_state.h"

namespace Zarvo {

namespace {
AppState sState;
AppServices sServices;
}  // namespace

AppState& App() { return sState; }
void ResetAppState() { sState = AppState(); }
AppServices& Services() { return sServices; }

}  // namespace Zarvo
