// Value records: what the compiler knows about one value, and the flag word.
#pragma once
#include <Rinternals.h>

// Kind codes, bits 0-7 of the flag word.
constexpr int KIND_INT   = 0x01; // integer; integer and logical literals too
constexpr int KIND_REAL  = 0x03; // double
constexpr int KIND_LGL   = 0x04; // logical (only from constant description)
constexpr int KIND_STR   = 0x10; // character
constexpr int KIND_OTHER = 0x20; // any other type, NULL, or a named constant
constexpr int KIND_LOCAL = 0x40; // fresh local whose type is not tracked

// Independent flags above the kind.
constexpr int F_CONST      = 0x100;  // value known at compile time (CAR holds it)
constexpr int F_SCALAR     = 0x200;  // value has length one
constexpr int F_UNBOUND    = 0x400;  // free symbol without a global binding
constexpr int F_ATTR       = 0x800;  // value carries attributes
constexpr int F_NAMED      = 0x1000; // value reached through a named constant
constexpr int F_REFERENCED = 0x2000; // generated code refers to this value

// Storage of a name in driver mode, above the 16 bits the reports print.
constexpr int F_FRAME  = 0x10000; // lives in the call's environment, read and written there
constexpr int F_FORMAL = 0x20000; // a formal: forced from the call's environment at first use
constexpr int F_UNSET  = 0x40000; // a C local a use may read before it is assigned
constexpr int F_KNOWN  = 0x80000; // set (a formal: forced) on every path to the code being written
constexpr int F_INDEX  = 0x100000; // a named constant the text names by its index in the list

constexpr int KIND_MASK  = 0xff;
constexpr int FLAGS_MASK = 0xff00;

// Two-cell pairlist (value, scalar integer flag word); returned unprotected.
SEXP make_record(SEXP value, int flags);

inline SEXP record_value(SEXP record) { return CAR(record); }
inline int record_flags(SEXP record) { return INTEGER(CADR(record))[0]; }
inline void record_or(SEXP record, int bits) { INTEGER(CADR(record))[0] |= bits; }
inline void record_and(SEXP record, int mask) { INTEGER(CADR(record))[0] &= mask; }
