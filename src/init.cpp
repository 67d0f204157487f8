// The module's load routine: R finds c and c_fn by name, so nothing is
// registered and loading only reports success.
#include <R_ext/Rdynload.h>
#include "entry/export.h"

KILN_EXPORT void R_init_kiln(DllInfo*) {}
