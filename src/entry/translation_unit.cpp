// The four sections of a unit: constants, initializer, declaration, body.
#include "entry/translation_unit.h"
#include "compiler/call_sites.h"
#include "compiler/c_function.h"
#include "compiler/control_flow.h"
#include "compiler/op_table.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/passes.h"

static const char* ACCESSOR =
    "\n#ifdef NATFSXP\nSEXP get_%s() { return R_MakeNativeFunction(%s); }\n#else\nSEXP get_%s() { "
    "SEXP f=allocSExp(CLOSXP); SEXP fo=CONS(R_MissingArg,R_NilValue); SET_TAG(fo,R_DotsSymbol); "
    "SET_CLOENV(f,R_GlobalEnv);SET_FORMALS(f, fo);SET_BODY(f,LCONS(install(\".Call\"),CONS("
    "mkString(\"%s\"),CONS(R_DotsSymbol, R_NilValue)))); return f; }\n#endif\n";

// The initializer's head. R runs R_init_NAME when it loads the library; in
// driver mode the initializers read constants that only kiln_setup binds,
// so they run from there instead:
//   static void kiln_init_globals(void) {
static text_chunk* open_initializer(compile_state* state, text_chunk* next, const char* name) {
  if (state->driver)
    return chunk_new_section(next, "\n/* run by kiln_setup, once the constants are bound */\n"
                                   "static void kiln_init_globals(void) {\n");
  text_chunk* head = chunk_new_section(next, "\nvoid R_init_");
  return chunk_append(chunk_append(head, name), "() {\n");
}

// Sections are made last first, each in front of the one after it. The
// frame and locals sections stay empty in the legacy layout.
static unit_sections open_sections(compile_state* state, const char* name) {
  unit_sections s;
  text_chunk* body_head = state->cursor->head;
  s.locals              = chunk_new_section(body_head, "");
  s.shared              = chunk_new_document();
  s.declaration         = chunk_new_section(s.locals->head, "\n/* function declaration */\nSEXP ");
  s.frame               = chunk_new_section(s.declaration->head, "");
  s.initializer         = open_initializer(state, s.frame->head, name);
  s.constants =
      chunk_new_section(s.initializer->head, "#include \"basis.c\"\n\n/* global constants */\n");
  s.declaration = chunk_append(chunk_append(s.declaration, name), "(");
  return s;
}

static text_chunk* write_math_wrappers(compile_state* state, text_chunk* at) {
  for (int row = 0; row < OP_ROWS; row++)
    if (state->used_ops[row] && op_table[row].kind == OP_MATH1)
      at = chunk_append(at, text_printf("MAKE_MATH1_FN(%s)\n", op_table[row].name));
  return at;
}

// Constant globals are definitions of the first file only: a unit that has
// them stays one file.
static bool has_constant_globals(compile_state* state) {
  for (SEXP cell = CAR(state->globals); cell != R_NilValue; cell = CDR(cell))
    if (record_flags(CAR(cell)) & F_CONST) return true;
  return false;
}

// What the second C file of a long body reads before its parts: the
// runtime, the math wrappers and the constants; nullptr when the unit
// must stay one file.
static const char* second_unit_head(compile_state* state, unit_sections* s) {
  if (!state->driver || has_constant_globals(state)) return nullptr;
  text_chunk* head = chunk_new_document();
  text_chunk* at   = write_math_wrappers(state, chunk_append(head, "#include \"basis.c\"\n"));
  chunk_append(at, chunk_flatten(s->shared->head));
  return chunk_flatten(head);
}

static void set_attribute(SEXP object, const char* name, SEXP value) {
  PROTECT(value);
  Rf_setAttrib(object, Rf_install(name), value);
  UNPROTECT(1);
}

// The end of the structured main function. With return() calls:
//   _rv = <value>;
//   _ret:
//   return _rv;
static void write_structured_return(compile_state* state, const char* result_text) {
  if (state->returns == 0) {
    state_printf(state, "return %s;\n}\n", result_text);
    return;
  }
  state_printf(state, "_rv = %s;\n_ret:\nreturn _rv;\n}\n", result_text);
}

// The unit's "visibility" attribute: what the function's values can be.
static const char* visibility_name(int seen) {
  if (seen == VIS_INVISIBLE) return "invisible";
  if (seen == VIS_VISIBLE || seen == 0) return "visible";
  return "dynamic";
}

SEXP translation_unit(compile_state* state, const char* name, const char* result_text) {
  unit_sections s        = open_sections(state, name);
  s.constants            = write_math_wrappers(state, s.constants);
  parameter_names params = global_symbol_pass(state, &s);
  SEXP constants         = PROTECT(named_constant_pass(state, &s));
  // In driver mode the function takes the call's environment, where R put
  // the formals.
  if (state->driver) s.declaration = chunk_append(s.declaration, "SEXP _rho");
  s.declaration = chunk_append(s.declaration, ") {\n");
  s.initializer = chunk_append(s.initializer, "}\n");
  if (state->layout == LAYOUT_STRUCTURED) {
    fn_write_frame(state, &s.frame, name, params.c_names);
    fn_write_main_locals(state, s.locals, name, params.c_names);
    write_structured_return(state, result_text);
    fn_append_parts(state, name, params.c_names, second_unit_head(state, &s));
  } else {
    state_printf(state, "return %s;\n}\n", result_text);
  }
  state_printf(state, ACCESSOR, name, name, name, name);
  SEXP unit = PROTECT(Rf_mkString(chunk_flatten(s.constants->head)));
  set_attribute(unit, "argnames", params.c_names);
  set_attribute(unit, "argsyms", params.r_names);
  set_attribute(unit, "calls", call_sites_list(state));
  set_attribute(unit, "constants", constants);
  set_attribute(unit, "visibility", Rf_mkString(visibility_name(state->visibility_seen)));
  UNPROTECT(4);
  return unit;
}
