// The base functions a call of which may be evaluated while compiling.
#pragma once

// Whether name is a base function that is pure and deterministic: its value
// depends on its arguments alone, and it has no effect (no random numbers,
// clock, files, printing, conditions or state).
bool is_pure_function(const char* name);
