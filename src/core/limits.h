// Named limits of one compilation; each has a test at its border.
#pragma once

// Arguments one call may have; a call with more is refused by name.
constexpr int MAX_ARGS = 16;

// Nesting of calls (and blocks, loops, parentheses) the compiler follows
// before it refuses the body; R's own evaluator stops at the same depth.
constexpr int MAX_DEPTH = 5000;

// Characters of one output chunk; the chunk holds them plus a NUL.
constexpr int CHUNK_TEXT = 8191;

// Formatting field of `state_printf`; longer results are formatted again
// into a field of their own size, never cut.
constexpr int PRINTF_FIELD = 1024;

// The accessor line is formatted with the name four times into the
// 1023-character printf field: a longer name could not fit it.
constexpr int MAX_NAME_LENGTH = 174;
