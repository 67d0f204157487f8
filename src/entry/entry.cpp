// The module's .Call entry point c: from a body and a name to a unit.
#include "compiler/call_frame.h"
#include "compiler/c_function.h"
#include "compiler/control_flow.h"
#include "core/c_name.h"
#include "core/report.h"
#include "core/symbol_table.h"
#include "core/value_record.h"
#include "entry/translation_unit.h"
#include <cstring>

#include "entry/export.h"

// The name goes into the C text as it is, so only a C identifier that fits
// the accessor line is accepted.
static const char* checked_name(SEXP name) {
  // The tests run left to right, so STRING_ELT reads element 0 only once the vector is known to
  // have one. Elements after the first are ignored.
  if (TYPEOF(name) != STRSXP || XLENGTH(name) < 1 || STRING_ELT(name, 0) == NA_STRING)
    Rf_error("invalid name: expected a character vector whose first element is a C identifier");
  const char* text = CHAR(STRING_ELT(name, 0));
  if (!is_c_identifier(text))
    Rf_error("invalid name \"%.40s\": the name of the generated function must be a C identifier "
             "(letters, digits and '_', not starting with a digit)",
             text);
  if (is_c_keyword(text))
    Rf_error("invalid name \"%s\": a C keyword cannot name the generated function", text);
  // The border itself passes: 174 characters are accepted and 175 refused. Four copies of a
  // 174-character name take 696 of the field's 1023 characters.
  if (strlen(text) > (size_t)MAX_NAME_LENGTH)
    Rf_error("invalid name: %d characters, at most %d are supported", (int)strlen(text),
             MAX_NAME_LENGTH);
  // The pointer leads into the CHARSXP held by the name argument, so it stays valid as long as
  // that argument does.
  return text;
}

// Names the caller declares parameters: the "params" attribute of name.
static SEXP declared_params(SEXP name) {
  SEXP params = Rf_getAttrib(name, Rf_install("params"));
  if (params != R_NilValue && TYPEOF(params) != STRSXP)
    Rf_error("invalid name: its \"params\" attribute must be a character vector");
  return params;
}

// A character attribute of name, or R_NilValue.
static SEXP names_attribute(SEXP name, const char* which) {
  SEXP names = Rf_getAttrib(name, Rf_install(which));
  if (names != R_NilValue && TYPEOF(names) != STRSXP)
    Rf_error("invalid name: its \"%s\" attribute must be a character vector", which);
  return names;
}

// A flag attribute of name: "driver" (the caller is compile()).
static bool flag_attribute(SEXP name, const char* which) {
  SEXP flag = Rf_getAttrib(name, Rf_install(which));
  // A missing attribute counts as FALSE, while NA or a longer vector is an error.
  if (flag == R_NilValue) return false;
  if (TYPEOF(flag) != LGLSXP || XLENGTH(flag) != 1 || LOGICAL(flag)[0] == NA_LOGICAL)
    Rf_error("invalid name: its \"%s\" attribute must be TRUE or FALSE", which);
  return LOGICAL(flag)[0] != 0;
}

static SEXP checked_body(SEXP body) {
  if (TYPEOF(body) != EXPRSXP) return body;
  if (XLENGTH(body) == 0) Rf_error("invalid body: the expression vector is empty");
  // Only the first expression of an expression vector is compiled; later ones are dropped without
  // a message.
  return VECTOR_ELT(body, 0);
}

static void state_init(compile_state* state, SEXP root, SEXP params, bool driver) {
  // The root has to be in place before the tables are made, because table_new links each table
  // into state->root.
  state->root        = root;
  state->globals     = table_new(state);
  state->constants   = table_new(state);
  state->const_count = 0;
  state->scopes      = nullptr;
  state->cursor      = chunk_new_document();
  memset(state->used_ops, 0, sizeof state->used_ops);
  state->params          = params;
  state->depth           = 0;
  state->named_sites     = 0;
  state->layout          = LAYOUT_LEGACY;
  state->driver          = driver;
  state->frame_names     = R_NilValue;
  state->local_names     = R_NilValue;
  state->tail            = 1;
  state->visibility_seen = 0;
  state->returns         = 0;
  state->loops           = nullptr;
  state->fn              = nullptr;
  state->replace_target  = nullptr;
  state->into            = nullptr;
  state->unit_name       = "";
  state->lines           = 0;
  fn_init_main(state);
}

KILN_EXPORT SEXP c(SEXP body, SEXP name) {
  const char* fn_name = checked_name(name);
  SEXP params         = declared_params(name);
  bool driver         = flag_attribute(name, "driver");
  body                = checked_body(body);
  SEXP root           = PROTECT(state_root_new());
  compile_state state;
  state_init(&state, root, params, driver);
  // state_init leaves the report field unset, and report_printf reads it, so this call has to come
  // before c_fn starts compiling.
  report_begin(&state, Rf_getAttrib(name, Rf_install("report")));
  state.frame_names = names_attribute(name, "env");
  state.local_names = names_attribute(name, "locals");
  // The condition groups as (driver || structured forms), so a driver unit gets the structured
  // layout without its body being examined.
  state.layout    = state.driver || uses_structured_forms(body) ? LAYOUT_STRUCTURED : LAYOUT_LEGACY;
  state.unit_name = fn_name;
  int counter     = 0;
  const char* result_text = "";
  SEXP result_record      = R_NilValue;
  c_fn(body, &counter, &result_text, &result_record, &state, 1);
  // The record is protected in its own right, as building the unit may allocate.
  PROTECT(result_record);
  // The bit is set in the record's own flag word, so 0x201 becomes 0x2201. The guard matters
  // because R_NilValue has no flag word to write to.
  if (result_record != R_NilValue) record_or(result_record, F_REFERENCED);
  // A body without a value (NULL, or a block ending in NULL) returns NULL.
  if (result_text[0] == '\0') result_text = "R_NilValue";
  SEXP unit = translation_unit(&state, fn_name, result_text);
  // This releases the root and the result record. The unit itself is unprotected, which holds only
  // because nothing allocates before the return.
  UNPROTECT(2);
  return unit;
}
