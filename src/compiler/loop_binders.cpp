// Finding, declaring and forgetting the locals a loop body assigns.
#include "compiler/loop_binders.h"
#include "compiler/c_function.h"
#include "core/scope.h"
#include "core/symbol_table.h"
#include "core/value_record.h"
#include "symbols/resolve_symbol.h"
#include <cstring>

static bool is_named(SEXP fun, const char* name) {
  return TYPEOF(fun) == SYMSXP && strcmp(CHAR(PRINTNAME(fun)), name) == 0;
}

// The symbol an assignment target finally modifies: x in names(x)[2] <- v.
static SEXP target_symbol(SEXP target) {
  while (TYPEOF(target) == LANGSXP && CDR(target) != R_NilValue) target = CADR(target);
  if (TYPEOF(target) == STRSXP && XLENGTH(target) == 1)
    return Rf_installChar(STRING_ELT(target, 0));
  return TYPEOF(target) == SYMSXP && target != R_MissingArg ? target : R_NilValue;
}

static SEXP add_distinct(SEXP list, SEXP symbol) {
  if (symbol == R_NilValue) return list;
  for (SEXP cell = list; cell != R_NilValue; cell = CDR(cell))
    if (CAR(cell) == symbol) return list;
  return Rf_cons(symbol, list);
}

// Walks expr; *list is protected by the caller's index.
static void collect(SEXP expr, SEXP* list, PROTECT_INDEX index, int depth) {
  if (TYPEOF(expr) != LANGSXP) return;
  if (depth > MAX_DEPTH)
    Rf_error("expression nested too deeply: more than %d levels of calls", MAX_DEPTH);
  SEXP fun     = CAR(expr);
  bool assigns = is_named(fun, "<-") || is_named(fun, "=");
  if ((assigns || is_named(fun, "for")) && CDR(expr) != R_NilValue) {
    *list = add_distinct(*list, target_symbol(CADR(expr)));
    REPROTECT(*list, index);
  }
  for (SEXP cell = CDR(expr); TYPEOF(cell) == LISTSXP; cell = CDR(cell))
    collect(CAR(cell), list, index, depth + 1);
}

SEXP loop_binders(SEXP expr, compile_state* state) {
  SEXP list = R_NilValue;
  PROTECT_INDEX index;
  PROTECT_WITH_INDEX(list, &index);
  collect(expr, &list, index, state->depth);
  UNPROTECT(1);
  return list;
}

// Declares a new local for symbol before the loop, from its earlier meaning:
// a parameter's variable is reused, a constant global is copied (its C name
// is hidden by the local's), and a name with no meaning starts as NULL.
static void declare_binder(SEXP symbol, int* counter, compile_state* state) {
  SEXP earlier     = resolve_earlier(symbol, state);
  const char* text = symbol_text(symbol, state);
  add_local(symbol, state);
  if (state->layout == LAYOUT_STRUCTURED) {
    // Declared at the top of the function (a parameter's own variable is
    // reused); set here from a global's value.
    if (is_parameter_record(earlier)) return;
    local_decl(state, "SEXP", text);
    if (earlier != R_NilValue) {
      record_or(earlier, F_REFERENCED);
      state_printf(state, "%s = %s;\n", text, global_text(symbol, state));
    }
    return;
  }
  if (earlier == R_NilValue) {
    state_printf(state, "SEXP %s = R_NilValue;\n", text);
  } else if (!is_parameter_record(earlier)) {
    record_or(earlier, F_REFERENCED);
    write_hiding_declaration(text, text, counter, state);
  }
}

void declare_loop_binders(SEXP binders, int* counter, compile_state* state) {
  for (SEXP cell = binders; cell != R_NilValue; cell = CDR(cell))
    if (table_lookup(state->scopes->table, CAR(cell)) == R_NilValue)
      declare_binder(CAR(cell), counter, state);
}

void forget_binder_values(SEXP binders, compile_state* state) {
  for (SEXP cell = binders; cell != R_NilValue; cell = CDR(cell)) {
    SEXP record = table_lookup(state->scopes->table, CAR(cell));
    if (record != R_NilValue) record_and(record, ~FLAGS_MASK);
  }
}
