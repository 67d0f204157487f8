// Direct calls between compiled functions: the routines units reach
// through R_GetCCallable (src/entry/direct_call.cpp).
#pragma once

// Registers kiln_direct_state and kiln_direct_resolve for units.
void kiln_direct_register();
