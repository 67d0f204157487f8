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
  ROOT_TABLES,  // pairlist of every symbol table the compilation made
  ROOT_SITES,   // pairlist of calls that go through R, for the driver
  ROOT_CNAMES,  // environment: C name symbol -> R symbol, to catch clashes
  ROOT_SYMBOLS, // environment: symbol -> number of the named constant holding it
  ROOT_KNOWN,   // pairlist of the records set on every path here (driver mode), newest first
  ROOT_PENDING, // pairlist of the formals the statement being written forces
  ROOT_UNBOUND, // pairlist of the C variables of formals and locals, set unbound first; newest
                // first
  ROOT_DECLS,   // environment: hoisted C locals already declared, by function
  ROOT_FRAME,   // pairlist of the frame variables: name, tagged with its C type
  ROOT_SLOTS
};

// How the generated function is laid out. The legacy layout is the one the
// basic forms have always had (declarations where values are made); the
// structured layout declares every C local at the top of its C function,
// so that a jump into any statement stays valid, and is what control flow,
// visibility, interrupt checks and long bodies need.
enum layout_kind {
  LAYOUT_LEGACY,    // translate() of a body of the basic forms only
  LAYOUT_STRUCTURED // the driver's units, and any body with control flow
};

struct loop_node; // an enclosing loop, for break and next (control_flow.h)
struct fn_node;   // the C function being written (c_function.h)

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
  int layout;                      // a layout_kind
  int driver;                      // translating for compile(): parts, empty arguments, no
                                   // address in the text, names mean what R gives them
  int tail;                        // the call being compiled gives the function's value
  int visibility_seen;             // VIS_* bits of the values the function may return
  int returns;                     // return() calls compiled in the main C function
  loop_node* loops;                // innermost enclosing loop, or none
  fn_node* fn;                     // the C function text is written into
  SEXP replace_target;             // symbol a replacement assignment modifies, or NULL
  const char* unit_name;           // the generated function's name
  int lines;                       // lines written so far, in all C functions
  SEXP frame_names;                // driver mode: names living in the call's environment (STRSXP)
  SEXP local_names;                // driver mode: every local the body assigns (STRSXP)
  const char* into;                // the C variable the next call's value is assigned to, or none
  SEXP report;                     // environment the translator's report goes to, or R_NilValue
};

// Formats with printf conventions and appends at the very end of the document.
void state_printf(compile_state* state, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A root object for a new compilation; the caller protects it.
SEXP state_root_new();
