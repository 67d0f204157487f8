// The main C function and its parts: hoisted declarations, the frame the
// parts share, and how a jump leaves a part.
#include "compiler/c_function.h"
#include "compiler/control_flow.h"
#include "core/text_format.h"
#include <cstring>

// Frame variables: R variables, the return value and block values crossing
// a part's end. Everything else a C function declares is its own.
static bool is_frame_name(const char* name) {
  return strncmp(name, "_sym_", 5) == 0 || strncmp(name, "_bv", 3) == 0 || strcmp(name, "_rv") == 0;
}

static fn_node* fn_new(int part, fn_node* outer) {
  fn_node* fn  = (fn_node*)R_alloc(1, sizeof(fn_node));
  fn->body     = chunk_new_document();
  fn->locals   = chunk_new_document();
  fn->part     = part;
  fn->lines    = 0;
  fn->base     = 0;
  fn->outer    = outer;
  fn->next     = nullptr;
  fn->status   = 0;
  fn->has_loop = 0;
  return fn;
}

void fn_init_main(compile_state* state) {
  fn_node* main = fn_new(0, nullptr);
  main->body    = state->cursor->head;
  state->fn     = main;
}

// Whether name was declared already in this scope of declarations; marks it.
static bool seen_before(compile_state* state, const char* key) {
  SEXP decls = VECTOR_ELT(state->root, ROOT_DECLS);
  SEXP sym   = Rf_install(key);
  if (Rf_findVarInFrame3(decls, sym, FALSE) != R_UnboundValue) return true;
  Rf_defineVar(sym, R_NilValue, decls);
  return false;
}

static const char* initial_value(const char* type) {
  return strcmp(type, "SEXP") == 0 ? "R_NilValue" : "0";
}

// Frame variables are kept as a pairlist of (name, tag type), newest first.
static void add_frame_variable(compile_state* state, const char* type, const char* name) {
  SEXP cell = PROTECT(Rf_cons(Rf_mkChar(name), VECTOR_ELT(state->root, ROOT_FRAME)));
  SET_TAG(cell, Rf_install(type));
  SET_VECTOR_ELT(state->root, ROOT_FRAME, cell);
  UNPROTECT(1);
}

const char* local_decl(compile_state* state, const char* type, const char* name) {
  if (state->layout == LAYOUT_LEGACY) return text_printf("%s ", type);
  if (is_frame_name(name)) {
    if (!seen_before(state, name)) add_frame_variable(state, type, name);
    return "";
  }
  fn_node* fn = state->fn;
  if (!seen_before(state, text_printf("%d:%s", fn->part, name)))
    fn->locals =
        chunk_append(fn->locals, text_printf("%s %s = %s;\n", type, name, initial_value(type)));
  return "";
}

fn_node* part_open(compile_state* state) {
  fn_node* main = state->fn;
  while (main->outer) main = main->outer;
  // Parts are chained after the main function in the order they are made.
  fn_node* tail = main;
  while (tail->next) tail = tail->next;
  fn_node* part = fn_new(tail->part + 1, state->fn);
  tail->next    = part;
  state->fn->lines += state->lines - state->fn->base;
  part->base    = state->lines;
  state->fn     = part;
  state->cursor = part->body;
  return part;
}

// How the caller acts on one status of a part it called.
static void write_status_action(compile_state* state, int status, const char* label, bool* first) {
  state_printf(state, "%sif (_st == %d) %s\n", *first ? "  " : "  else ", status,
               fn_jump(state, status, label));
  *first = false;
}

void part_close(compile_state* state, fn_node* part, const char* fn_name) {
  state->cursor = part->body;
  state_printf(state, "return %d;\n", PART_GO_ON);
  part->lines += state->lines - part->base;
  state->fn       = part->outer;
  state->fn->base = state->lines;
  state->cursor   = chunk_last(state->fn->body);
  if (part->status == 0) {
    state_printf(state, "%s_part%d(_F);\n", fn_name, part->part);
    return;
  }
  local_decl(state, "int", "_st");
  state_printf(state, "_st = %s_part%d(_F);\n", fn_name, part->part);
  bool first      = true;
  loop_node* loop = state->loops;
  if (part->status & (1 << PART_RETURN)) write_status_action(state, PART_RETURN, "_ret", &first);
  if (part->status & (1 << PART_BREAK))
    write_status_action(state, PART_BREAK, loop_label(loop, "_bk"), &first);
  if (part->status & (1 << PART_NEXT))
    write_status_action(state, PART_NEXT, loop_label(loop, "_nx"), &first);
}

bool fn_is_full(const compile_state* state) {
  if (!state->driver || state->layout != LAYOUT_STRUCTURED) return false;
  const fn_node* fn = state->fn;
  return fn->lines + (state->lines - fn->base) >= PART_STATEMENTS;
}

const char* fn_jump(compile_state* state, int status, const char* label) {
  fn_node* fn = state->fn;
  bool here   = status == PART_RETURN ? fn->part == 0 : state->loops && state->loops->fn == fn;
  if (here) {
    if (status == PART_RETURN) state->returns++;
    if (status == PART_BREAK) state->loops->used_break = 1;
    if (status == PART_NEXT) state->loops->used_next = 1;
    return text_printf("goto %s;", label);
  }
  fn->status |= 1 << status;
  return text_printf("return %d;", status);
}

bool fn_has_parts(const compile_state* state) {
  fn_node* main = state->fn;
  while (main->outer) main = main->outer;
  return main->next != nullptr;
}

// Frame variables in the order they were declared (the list is newest first).
static SEXP frame_in_order(compile_state* state) {
  SEXP list = R_NilValue;
  PROTECT_INDEX index;
  PROTECT_WITH_INDEX(list, &index);
  for (SEXP cell = VECTOR_ELT(state->root, ROOT_FRAME); cell != R_NilValue; cell = CDR(cell)) {
    list = Rf_cons(CAR(cell), list);
    SET_TAG(list, TAG(cell));
    REPROTECT(list, index);
  }
  UNPROTECT(1);
  return list;
}

static bool is_parameter_name(SEXP c_names, const char* name) {
  for (R_xlen_t i = 0; i < XLENGTH(c_names); i++)
    if (strcmp(text_printf("_sym_%s", CHAR(STRING_ELT(c_names, i))), name) == 0) return true;
  return false;
}

// The frame struct and the parts' prototypes, which the second C file of a
// long body repeats (parts link across the two files, hidden from other
// libraries):
//   struct f_frame { SEXP _rho; SEXP _sym_x; SEXP _sym_y; SEXP _rv; };
//   RC__PART int f_part1(struct f_frame *_F);
static const char* frame_declarations(compile_state* state, const char* fn_name,
                                      SEXP param_c_names) {
  text_chunk* head = chunk_new_document();
  text_chunk* at   = chunk_append(head, text_printf("\nstruct %s_frame {\n", fn_name));
  if (state->driver) at = chunk_append(at, "  SEXP _rho;\n");
  for (R_xlen_t i = 0; i < XLENGTH(param_c_names); i++)
    at = chunk_append(at, text_printf("  SEXP _sym_%s;\n", CHAR(STRING_ELT(param_c_names, i))));
  SEXP frame = PROTECT(frame_in_order(state));
  for (SEXP cell = frame; cell != R_NilValue; cell = CDR(cell))
    if (!is_parameter_name(param_c_names, CHAR(CAR(cell))))
      at = chunk_append(at, text_printf("  %s %s;\n", CHAR(PRINTNAME(TAG(cell))), CHAR(CAR(cell))));
  UNPROTECT(1);
  at            = chunk_append(at, "};\n");
  fn_node* main = state->fn;
  while (main->outer) main = main->outer;
  for (fn_node* part = main->next; part; part = part->next)
    at = chunk_append(at, text_printf("RC__PART int %s_part%d(struct %s_frame *_F);\n", fn_name,
                                      part->part, fn_name));
  return chunk_flatten(head);
}

//   <frame_declarations>
//   RC__MAIN_OF_PARTS
//   /* function declaration */
//   SEXP f(SEXP _rho) {
void fn_write_frame(compile_state* state, text_chunk** before_main, const char* fn_name,
                    SEXP param_c_names) {
  if (!fn_has_parts(state)) return;
  text_chunk* at = chunk_append(*before_main, frame_declarations(state, fn_name, param_c_names));
  // The attribute of the main function's declaration, which follows.
  at           = chunk_append(at, "\nRC__MAIN_OF_PARTS");
  *before_main = at;
}

// Whether names (oldest first) are consecutive members of the frame, in
// the order fn_write_frame writes them: parameters, then frame variables.
static bool is_frame_run(compile_state* state, SEXP names, SEXP param_c_names) {
  SEXP frame           = PROTECT(frame_in_order(state));
  int n                = (int)XLENGTH(param_c_names) + Rf_length(frame);
  const char** members = (const char**)R_alloc(n, sizeof(const char*));
  int m                = 0;
  for (R_xlen_t i = 0; i < XLENGTH(param_c_names); i++)
    members[m++] = text_printf("_sym_%s", CHAR(STRING_ELT(param_c_names, i)));
  for (SEXP cell = frame; cell != R_NilValue; cell = CDR(cell))
    if (!is_parameter_name(param_c_names, CHAR(CAR(cell)))) members[m++] = CHAR(CAR(cell));
  UNPROTECT(1);
  int at = 0;
  while (at < m && strcmp(members[at], CHAR(CAR(names))) != 0) at++;
  for (SEXP cell = names; cell != R_NilValue; cell = CDR(cell), at++)
    if (at >= m || strcmp(members[at], CHAR(CAR(cell))) != 0) return false;
  return true;
}

// The C variables of formals and locals start unbound:
//   _sym_x = R_UnboundValue;
// With parts they are a run of the frame, set by one loop (a store each
// would cost the C compiler seconds in a long body):
//   for (SEXP *_p = &_sym_x; _p <= &_sym_z; _p++) *_p = R_UnboundValue;
static void write_unbound(compile_state* state, text_chunk* at, bool parts, SEXP param_c_names) {
  SEXP order = R_NilValue; // oldest first, as declared
  PROTECT_INDEX index;
  PROTECT_WITH_INDEX(order, &index);
  for (SEXP cell = VECTOR_ELT(state->root, ROOT_UNBOUND); cell != R_NilValue; cell = CDR(cell))
    REPROTECT(order = Rf_cons(CAR(cell), order), index);
  if (parts && order != R_NilValue && is_frame_run(state, order, param_c_names)) {
    const char* first = CHAR(CAR(order));
    const char* last  = CHAR(CAR(Rf_nthcdr(order, Rf_length(order) - 1)));
    chunk_append(at, text_printf("for (SEXP *_p = &%s; _p <= &%s; _p++) *_p = R_UnboundValue;\n",
                                 first, last));
  } else {
    for (SEXP cell = order; cell != R_NilValue; cell = CDR(cell))
      at = chunk_append(at, text_printf("%s = R_UnboundValue;\n", CHAR(CAR(cell))));
  }
  UNPROTECT(1);
}

// Each frame member under its variable's name, for the main function and
// the parts:
//   #define _sym_x (_F->_sym_x)
static const char* frame_defines(compile_state* state, SEXP param_c_names) {
  text_chunk* head = chunk_new_document();
  text_chunk* at   = head;
  for (R_xlen_t i = 0; i < XLENGTH(param_c_names); i++) {
    const char* p = CHAR(STRING_ELT(param_c_names, i));
    at            = chunk_append(at, text_printf("#define _sym_%s (_F->_sym_%s)\n", p, p));
  }
  SEXP frame = PROTECT(frame_in_order(state));
  for (SEXP cell = frame; cell != R_NilValue; cell = CDR(cell))
    if (!is_parameter_name(param_c_names, CHAR(CAR(cell))))
      at = chunk_append(at, text_printf("#define %s (_F->%s)\n", CHAR(CAR(cell)), CHAR(CAR(cell))));
  UNPROTECT(1);
  return chunk_flatten(head);
}

// Without parts the frame variables are plain locals of the main function.
// With parts they live in a frame on the main function's stack, which every
// part reaches through _F: each name is defined as its frame member.
//   struct f_frame _Fs, *_F = &_Fs;
//   for (...) ((SEXP *) &_Fs)[_k] = R_NilValue;
//   _Fs._sym_x = _sym_x;
//   #define _sym_x (_F->_sym_x)
void fn_write_main_locals(compile_state* state, text_chunk* locals_head, const char* fn_name,
                          SEXP param_c_names) {
  text_chunk* at = locals_head;
  SEXP frame     = PROTECT(frame_in_order(state));
  bool parts     = fn_has_parts(state);
  if (!parts) {
    for (SEXP cell = frame; cell != R_NilValue; cell = CDR(cell)) {
      if (is_parameter_name(param_c_names, CHAR(CAR(cell)))) continue;
      const char* type = CHAR(PRINTNAME(TAG(cell)));
      at               = chunk_append(at,
                                      text_printf("%s %s = %s;\n", type, CHAR(CAR(cell)), initial_value(type)));
    }
  } else {
    at = chunk_append(at, text_printf("struct %s_frame _Fs, *_F = &_Fs;\n", fn_name));
    // Every frame member is a SEXP: one loop sets them all.
    at = chunk_append(at, "for (size_t _k = 0; _k < sizeof _Fs / sizeof(SEXP); _k++) "
                          "((SEXP *) &_Fs)[_k] = R_NilValue;\n");
    // In driver mode the parts reach the call's environment through the
    // frame too.
    if (state->driver) at = chunk_append(at, "_Fs._rho = _rho;\n#define _rho (_F->_rho)\n");
    for (R_xlen_t i = 0; i < XLENGTH(param_c_names); i++) {
      const char* p = CHAR(STRING_ELT(param_c_names, i));
      at            = chunk_append(at, text_printf("_Fs._sym_%s = _sym_%s;\n", p, p));
    }
    at = chunk_append(at, frame_defines(state, param_c_names));
  }
  UNPROTECT(1);
  fn_node* main = state->fn;
  while (main->outer) main = main->outer;
  at = chunk_append(at, chunk_flatten(main->locals->head));
  write_unbound(state, at, parts, param_c_names);
}

// Cold parts a body needs before half of them go into a second C file,
// built beside the first one: below that, a second compiler run costs more
// than it saves.
constexpr int SECOND_UNIT_MIN_PARTS = 4;

static int cold_parts(const fn_node* main) {
  int n = 0;
  for (const fn_node* part = main->next; part; part = part->next)
    if (!part->has_loop) n++;
  return n;
}

//   #include "generic/rc_cold_begin.h"     a part without loops calls the
//   RC__COLD_PART RC__PART int f_part1(struct f_frame *_F) {    runtime out
//                                          of line and is built unoptimised
//   <its hoisted locals>
//   <its statements>
//   return 0;
//   }
//   #include "generic/rc_cold_end.h"
static void write_part(compile_state* state, const fn_node* part, const char* fn_name) {
  if (!part->has_loop) state_printf(state, "\n#include \"generic/rc_cold_begin.h\"");
  state_printf(state, "\n%sRC__PART int %s_part%d(struct %s_frame *_F) {\n",
               part->has_loop ? "" : "RC__COLD_PART ", fn_name, part->part, fn_name);
  state_printf(state, "%s", chunk_flatten(part->locals->head));
  state_printf(state, "%s}\n", chunk_flatten(part->body->head));
  if (!part->has_loop) state_printf(state, "#include \"generic/rc_cold_end.h\"\n");
}

// The parts after the main function. With enough cold parts and a
// shared_head (the runtime, the math wrappers and the constants as the
// second file declares them), the second half of the cold parts is
// written between the markers the driver splits the text at; the
// second file's own head is read only there:
//   /* kiln: second unit */
//   #ifdef RC__SECOND_UNIT
//   <shared_head> <frame_declarations> #define _rho (_F->_rho) <frame_defines>
//   #endif
//   <parts>
//   /* kiln: end of second unit */
void fn_append_parts(compile_state* state, const char* fn_name, SEXP param_c_names,
                     const char* shared_head) {
  fn_node* main = state->fn;
  while (main->outer) main = main->outer;
  int cold   = cold_parts(main);
  bool split = shared_head != nullptr && cold >= SECOND_UNIT_MIN_PARTS;
  int first  = cold / 2; // cold parts kept in the first file
  int k      = 0;
  for (fn_node* part = main->next; part; part = part->next)
    if (part->has_loop || !split || k++ < first) write_part(state, part, fn_name);
  if (!split) return;
  state_printf(state, "\n%s\n#ifdef RC__SECOND_UNIT\n%s%s#define _rho (_F->_rho)\n%s#endif\n",
               SECOND_UNIT_BEGIN, shared_head, frame_declarations(state, fn_name, param_c_names),
               frame_defines(state, param_c_names));
  k = 0;
  for (fn_node* part = main->next; part; part = part->next)
    if (!part->has_loop && k++ >= first) write_part(state, part, fn_name);
  state_printf(state, "\n%s\n", SECOND_UNIT_END);
}
