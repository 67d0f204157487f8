// How often typed versions hand their calls back to R before the body's
// first loop: a version that does so at nearly every call (its signature
// holds for the arguments but an early statement's value never matches
// what the code assumed) costs its entry and the way back on top of R's own
// run, so it is retired and the signature runs the code that runs without
// it. Going back later (a value built with c() at the end) leaves the
// loops' work done natively: such versions stay.
#ifndef KILN_HAND_BACKS_H
#define KILN_HAND_BACKS_H

struct typed_version;

// Set by kiln_resume when a call goes back to R before the first loop; kiln_run saves and clears
// it around each typed call, so a call of a compiled function nested in
// another's is counted for its own version only.
extern int kiln_handed_back;

// Counts one call of v and whether it handed back; retires v (its entry
// becomes NULL) when most calls of the last window did.
void count_typed_call(typed_version* v, bool handed_back);

#endif
