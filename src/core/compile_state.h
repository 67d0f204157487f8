// The per-compilation record passed to every compiler function.
#pragma once
#include <Rinternals.h>
#include "core/scope.h"
#include "core/text_chunk.h"

// Rows of the operator table, one `used_ops` flag each.
constexpr int OP_ROWS = 39;

// Slots of the compilation's root object. The root is protected by the
// entry point for the whole compilation, so everything hanging from it
// lives exactly as long as the compilation, on the error path too.
enum root_slot {
  ROOT_TABLES, // pairlist of every symbol table the compilation made
  ROOT_SITES,  // pairlist of calls that go through R, for the driver
  ROOT_CNAMES, // environment: C name symbol -> R symbol, to catch clashes
  ROOT_SYMBOLS, // environment: symbol -> number of the named constant holding it
  ROOT_SLOTS
};

struct compile_state {
  SEXP globals;                    // free symbols: constant globals and unbound symbols
  SEXP constants;                  // named constants
  int const_count;                 // number of the last named constant issued
  scope_node* scopes;              // top of the local-scope stack
  text_chunk* cursor;              // chunk at which body text was last appended
  unsigned char used_ops[OP_ROWS]; // one flag per operator-table row
  SEXP root;                       // protected VECSXP of ROOT_SLOTS slots
  SEXP params;                     // names that are always parameters (STRSXP or NULL)
  int depth;                       // current nesting of c_fn
  int named_sites;                 // call sites with named arguments issued so far
  int driver;                      // compiling for compile(): no address in the text, names mean
                                   // what R gives them
  SEXP frame_names;                // driver mode: names living in the call's environment (STRSXP)
  SEXP local_names;                // driver mode: every local the body assigns (STRSXP)
};

// Formats with printf conventions and appends at the very end of the document.
void state_printf(compile_state* state, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A root object for a new compilation; the caller protects it.
SEXP state_root_new();
