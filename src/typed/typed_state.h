// The typed translator's state: the names it types, what it knows of each,
// the statements it numbers for the way back to R, and the text it writes.
// Everything lives in R_alloc memory, so an R error leaves nothing behind.
#pragma once
#include "core/text_chunk.h"
#include <Rinternals.h>

// Kinds of a typed value; the order is R's order of promotion.
enum typed_kind {
  TK_NONE = 0, // nothing known yet (a name not assigned so far)
  TK_LGL  = 1, // logical: a C int, NA_LOGICAL for NA
  TK_INT  = 2, // integer: a C int, NA_INTEGER for NA
  TK_DBL  = 3, // double: a C double
  TK_STR  = 4  // character: a CHARSXP (a string vector's element), NA_STRING for NA
};

// Named limits of one typed translation; beyond them the function stays generic.
constexpr int TYPED_MAX_NAMES   = 256;   // formals and locals together
constexpr int TYPED_MAX_DEPTH   = 200;   // nesting of calls and statements
constexpr int TYPED_MAX_POINTS  = 4096;  // statements numbered
constexpr int TYPED_MAX_FORMALS = 7;     // formals in a signature (4 bits each in its key)
constexpr int TYPED_MAX_NODES   = 20000; // calls and leaves of the body
constexpr int TYPED_MAX_PASSES  = 16;    // walks of the body while kinds are learnt
constexpr int TYPED_MAX_STRINGS = 64;    // string constants of the body

// State of a name, as the C variable _sN says at run time (see RC__tstore).
enum typed_bound {
  TB_UNSET  = 0, // not assigned yet
  TB_SET    = 1, // holds a value of its kind
  TB_NULL   = 2, // NULL: the variable of a for loop over nothing
  TB_FORMAL = 3, // a formal as the caller gave it (a vector not yet copied)
  TB_LAZY   = 4  // a formal whose promise is not forced yet: forced at its first use
};

struct typed_name {
  SEXP sym;          // the R name
  int kind;          // typed_kind, fixed for the whole body
  bool vec;          // a vector (pointer and length) rather than a scalar
  bool formal;       // one of the function's formals
  bool seq_only;     // a vector some for loop walks: the loop holds its own reference
  bool slice_walked; // ... a slice of it: it must never be written
  bool written;      // assigned or element-assigned somewhere in the body
  bool mat;          // a vector with dimensions (_nrN rows, _ncN columns)
  bool resident;     // R code can see it: bound in rho around calls of R code
  // A scalar assigned values of two kinds: a double _vN that holds every
  // value exactly (NA as NA_real_) and an int _tN, the typed_kind of R's
  // value now; kind is then TK_DBL.
  bool mixed;
  int formal_kind; // a formal's kind in the signature (kind may become mixed)
  bool lazy;       // a formal forced at its first read, never at the start
  bool one_named;  // a matrix made with names of one dimension: m[i, j] is R's
  bool indexed;    // subscripted somewhere in the body (x[i], x[[i]], x[i] <- v), or walked by for
};

// A call of R code in the body (`.kiln_r(call)`), evaluated by R in rho.
// Its result must be a scalar without attributes of a kind in [lo, hi],
// taken as hi; hi is learnt from where the call stands.
struct typed_site {
  SEXP node; // the .kiln_r(call) node of the lowered body
  int lo, hi;
  bool exact; // hi came from no context: the value's kind must be hi
  bool any;   // its value is not used: nothing is checked
  bool whole; // a statement R runs as a whole (typed_boxed.cpp), never a call typed code takes
  bool mixed; // a value typed code takes from R (typed_boxed.cpp): a double, its kind in _sf[k]
};
constexpr int TYPED_MAX_SITES = 64;
// Function literals assigned to a name (`f <- function(...) ...`) a unit makes.
constexpr int TYPED_MAX_LITERALS = 16;
// Draws (runif(1), rnorm(1)) a body may make natively, by node.
constexpr int TYPED_MAX_DRAWS = 64;

// One loop of the body, numbered in the order met.
enum typed_loop_kind {
  TL_RANGE,  // for over seq_len, seq_along or a:b: an int counter
  TL_VECTOR, // for over a typed vector's elements
  TL_WHILE,  // while and repeat
};

struct typed_point {
  SEXP node;  // the statement
  int depth;  // length of path
  int* path;  // indices (from 1) from the body to the statement
  int nloops; // loops enclosing the statement, outermost first
  int* loops;
};

struct typed_fused;
struct typed_fields;

// An expression's type and its C text.
// dimnames = list(rows, cols) of a matrix made in the body (typed_dimnames.cpp).
struct typed_dimnames {
  const char* check; // C test of _nr and _nc: the names fit the extents
  const char* build; // C opening a block that makes the list in _dn
  bool one_named;    // names of one dimension only: R names m[i, j]
};

struct typed_value {
  int kind;                           // typed_kind; TK_NONE when not known (yet)
  bool vec;                           // a vector name (only names and constructors are vectors)
  int name;                           // the name's index for a vector, else -1
  const char* text;                   // the C expression (scalars); a constructor's length or rows
  bool mat;                           // a matrix name or constructor
  const char* cols;                   // a matrix constructor's columns
  const char* fill;                   // a matrix constructor's element
  const typed_fused* fused = nullptr; // an element-wise vector expression (typed_vector.cpp)
  int site                 = -1;      // a call of R code: its index in the site table
  // A mixed scalar (kind TK_DBL, its text a double): C text, free of
  // effects, of the typed_kind R's value has; nullptr when kind says it.
  const char* flag = nullptr;
  // For the result of an integer operation on mixed operands: C text that
  // is true when R's value is double (its flag is then 3, else 2).
  const char* is_dbl             = nullptr;
  SEXP node                      = nullptr; // the expression the value is of (see typed_read)
  const typed_dimnames* dimnames = nullptr; // a matrix constructor's dimnames
};

// An operand R computes before the statement's call of R code, kept in
// _hrN at function scope: if that call changes a local and typed code
// hands the rest to R, R is given the operand's value as it was computed,
// not the local as the call left it (`s <- s + f()` where f assigns s).
constexpr int TYPED_MAX_READS = 256;
struct typed_read {
  SEXP node; // the operand in its statement
  int point; // the statement
  int kind;  // TK_LGL, TK_INT or TK_DBL
};

struct typed_state {
  typed_name names[TYPED_MAX_NAMES];
  int n_names;
  int n_formals;
  bool emitting;    // false while kinds are inferred, true while text is written
  bool changed;     // a kind was learnt in this pass of inference
  bool fail;        // the current statement is not in the typed subset
  bool hard;        // ... and neither is the body: it stays generic
  bool loop_uncond; // inside a loop body, not under an if of that body
  int typed_loops;  // loops that run typed
  int depth;
  int n_temps; // temporaries named so far
  int n_flags; // flags of mixed if-values (_flN, declared in the function)
  int n_fused; // vector expressions computed in one loop (in this pass)
  // Names definitely assigned at the current statement (while emitting).
  bool* assigned;
  // Per name, the for loops over it written so far: each may leave it NULL.
  int* nulled;
  // The path of the current statement and the loops around it.
  int path[TYPED_MAX_DEPTH];
  int path_len;
  int loop_stack[TYPED_MAX_DEPTH];
  int loop_kind[TYPED_MAX_DEPTH];
  int loop_depth;
  int n_loops;
  int loop_kinds[TYPED_MAX_POINTS]; // typed_loop_kind of each loop
  int loop_elem[TYPED_MAX_POINTS];  // kind of a for loop's elements
  bool loop_made[TYPED_MAX_POINTS]; // a for loop over a vector it made (seq): protected
  typed_point points[TYPED_MAX_POINTS];
  int n_points;
  typed_site sites[TYPED_MAX_SITES];
  int n_sites;
  // The `name <- <compiled literal>` statements, read from _lit[k].
  SEXP literals[TYPED_MAX_LITERALS];
  int n_literals;
  int point_site[TYPED_MAX_POINTS]; // each point's site, or -1
  int stmt_site;                    // the site of the current statement, or -1 (one a statement)
  bool loop_head;                   // inside a while test: no calls of R code
  SEXP store_rhs;                   // the value of the element store being translated, or null
  bool frame_sites;                 // a call of R code may reach the frame (_synced)
  bool boxed_value;                 // the call being translated is a value typed code takes from R
  bool uses_fields; // x$a[i] read in place: _dfok, whether $ of a data frame has no method
  bool uses_rng;    // runif(1) or rnorm(1) drawn natively
  SEXP draws[TYPED_MAX_DRAWS];     // the draw nodes, each one's value _dvN, drawn flag _drN
  int draw_point[TYPED_MAX_DRAWS]; // the statement of each draw
  int draw_kind[TYPED_MAX_DRAWS];  // the kind of each draw's value (_dvN is a double)
  int n_draws;
  typed_read reads[TYPED_MAX_READS];
  int n_reads;
  int draw_mask; // draws with arguments: bits of RC__tdraw_names
  bool in_draw;  // translating a draw's arguments (typed_draws.cpp)
  // The value of a chained assignment (a <- b <- v), computed once: what
  // the node chain_sym stands for in each of its assignments.
  SEXP chain_sym;
  const typed_value* chain_value;
  bool chain_set;
  int cur_point; // the statement being translated (while emitting)
  // Effects run in R's order: every operand with an effect (a draw, a call
  // of R code, a formal forced) is computed into a temporary by `pre`, the
  // C statements put before the statement's own; `resets` clears the
  // drawn flags of its draws first. Operands R may skip (the right of &&
  // and ||, a branch of an if-value) hold their effects in their own pre.
  const char* pre;
  const char* resets;
  int cond;        // depth of operands R may skip: a formal forced there is not forced after
  bool no_effects; // inside ifelse's yes and no, which R computes only when needed
  // A body that calls no R code runs none before its formals' first reads:
  // those without a default are forced at its start. Formals with one, and
  // all of them in a body calling R code, are forced at their first read.
  bool eager_formals;
  // The version serves calls whose promises may run code (chosen by what
  // earlier calls' promises turned out to be): no formal is forced before
  // its first read.
  bool deferred_formals;
  // Strings (typed_string.cpp): the constants, read from _strk[k], and the
  // temporaries of this pass, each kept in its slot of the unit's _strs.
  SEXP str_consts[TYPED_MAX_STRINGS];
  int n_str_consts;
  int n_str_temps;
  text_chunk* body; // the statements
  text_chunk* body_head;
  // Where the translation first failed, for explain(): the path of the
  // statement being translated then and, where one is known, why.
  bool why_set;
  int why_len;
  int why_path[TYPED_MAX_DEPTH];
  const char* why;
  bool point_soft[TYPED_MAX_POINTS]; // the point's statement always goes back to R
  // For loops whose variable is proven inside a vector's positions while
  // their body is translated (typed_positions.cpp): variable and vector.
  int n_ranges;
  int range_var[TYPED_MAX_DEPTH];
  int range_vec[TYPED_MAX_DEPTH];

  // A for loop over a slice (typed_slice.cpp): it walks _cJ elements of _qJ
  // from _fJ, and R's rest gets that slice.
  bool loop_slice[TYPED_MAX_POINTS];
  bool point_boxed[TYPED_MAX_POINTS]; // the point's statement runs through R (typed_boxed.cpp)
  int point_weight[TYPED_MAX_POINTS]; // its weight in its loop, in quarters (typed_boxed_worth)
  bool site_boxed[TYPED_MAX_SITES];   // the site is such a statement, compiled as a whole
  typed_fields* fields;               // fields of lists read in place (typed_fields.cpp), or null
  // Direct calls (typed_direct_call.cpp): the sites that try one, the
  // statement each was last counted in, and the current statement's count
  // and function; whether the unit has such sites.
  bool site_direct[TYPED_MAX_SITES];
  int site_serial[TYPED_MAX_SITES];
  int stmt_serial, n_serials, stmt_direct;
  SEXP stmt_direct_head;
  bool direct_sites;
  const char* direct_guard; // while an outer direct call's arguments are translated: its guard
  bool direct_entry;        // the version runs no R code: it has a direct entry
};

// ---- names (typed_names.cpp) ----
int typed_find(typed_state* st, SEXP sym);
int typed_add(typed_state* st, SEXP sym);
void typed_collect_locals(typed_state* st, SEXP body);
void typed_learn(typed_state* st, int name, int kind, bool vec, bool mat);
// An assignment of a mixed value: the name becomes mixed.
void typed_learn_mixed(typed_state* st, int name);
const char* typed_c_type(int kind);

// ---- expressions (typed_expr.cpp) ----
typed_value typed_expr(typed_state* st, SEXP e);
// v computed into a temporary by the statement's pre, in R's order.
typed_value typed_hoist(typed_state* st, const typed_value& v);
// v, an operand translated when the pre was mark, computed before the
// effects the pre got since (those of operands R computes after it).
typed_value typed_hoist_before(typed_state* st, const typed_value& v, const char* mark);
// A read of name i: a formal not forced yet is forced first (in pre).
void typed_read_name(typed_state* st, int i);
// A scalar value converted to kind (lgl < int < dbl), as C text.
const char* typed_convert(const typed_value& v, int kind);
// C text boxing a scalar of kind as an R value.
const char* typed_box(int kind, const char* text);
// v where a logical means something else (an index, a length, a:b): a
// mixed value whose flag says logical goes back to R.
typed_value typed_not_logical(typed_state* st, const typed_value& v);
// The typed_kind of v's R value, as C text (a number for a fixed kind).
const char* typed_flag(const typed_value& v);
// C text boxing v (its value in the C variable text) as R's value of its
// kind, or of the kind its flag says.
const char* typed_box_value(const typed_value& v, const char* text);
// R's SEXPTYPE of a vector of kind, as C text.
const char* typed_constructor_type(int kind);
bool typed_is_call(SEXP e, const char* name);
bool typed_is_call_n(SEXP e, const char* name, int nargs);
// The current statement is not typed: it becomes a way back to R.
void typed_refuse(typed_state* st);
// The body is not typed at all.
void typed_give_up(typed_state* st);
// Records why the translation fails, before the failure (the first reason wins).
void typed_why(typed_state* st, const char* reason);

// ---- element positions (typed_positions.cpp) ----
// The position of index i in a dimension of length len, as C text: checked
// unless the loop facts prove it (then *proven, when given, is set).
const char* typed_position(typed_state* st, const typed_value& i, const char* len,
                           bool* proven = nullptr);
// Around the body of `for (var in seq)` (var's index v): records that var
// stays inside a vector's positions when seq is seq_along(x) and nothing in
// body can assign var or x or run R code; returns what to give the leave.
int typed_range_enter(typed_state* st, SEXP seq, SEXP body, int v);
void typed_range_leave(typed_state* st, int entered);

// ---- names R code must not hold to run beside typed code (typed_frame_names.cpp) ----
// Whether sym names a function that reaches its caller's frame or context.
bool typed_context_name(SEXP sym);

// ---- calls of R code (typed_call.cpp) ----
bool typed_is_r_call(SEXP e);
// `name <- .kiln_r(function(...) ...)` with the literal's body compiled by
// the lowering: the closure lives in rho only, never in a C variable.
bool typed_is_literal_assignment(SEXP e);
// runif(1) and rnorm(1) of stats, drawn natively (RC__trunif, RC__trnorm).
bool typed_is_draw(SEXP e);
typed_value typed_draw(typed_state* st, SEXP e);
// The draw numbered for node (a new one the first time), or -1 when the
// table is full.
int typed_find_draw(typed_state* st, SEXP node);

// ---- calls of a local literal computed in place (typed_inline.cpp) ----
bool typed_inline_form(SEXP e);
typed_value typed_inline_call(typed_state* st, SEXP e);
// How many slots of _lit hold an inlined call's check.
int typed_inline_slots(typed_state* st);

// ---- reads of the enclosing function's names from a literal (typed_free.cpp) ----
bool typed_free_form(SEXP e);
typed_value typed_free_read(typed_state* st, SEXP e);

// ---- draws with arguments (typed_draws.cpp) ----
// rnorm(1, m, s), runif(1, a, b), rexp(1, r), rbinom(1, n, p), rpois(1, l),
// sample.int(n, 1), sample(n, 1), named arguments matched as R does.
bool typed_is_draw_call(SEXP e);
typed_value typed_draw_call(typed_state* st, SEXP e);
typed_value typed_draw_call_at(typed_state* st, SEXP e, SEXP node);
bool typed_is_draw_left_to_r(SEXP e);
// A call of R code whose value is not used: any value will do.
void typed_site_any(typed_state* st, SEXP node);
typed_value typed_r_call(typed_state* st, SEXP e);
// The site numbered for node (a new one the first time), or -1 when the
// table is full.
int typed_site_index(typed_state* st, SEXP node);
// The C statements forcing formal i (a promise) at its first use, as R
// would: the typed locals R code sees bound around it, its value checked
// against the signature (else _bad).
const char* typed_force(typed_state* st, int i);
// The same, with the C to run when the value is not the signature's kind.
const char* typed_force_or(typed_state* st, int i, const char* mismatch);
// Where v stands, its kind may be anything in [lo, hi] (a call's value).
void typed_site_hint(typed_state* st, const typed_value& v, int lo, int hi);
// Sites that no context gave a kind get their default one; true when any did.
bool typed_sites_default(typed_state* st);
// Marks the typed names R code can see (env: the names living in rho).
void typed_mark_residents(typed_state* st, SEXP env);
// The operation of a call of one or two scalars (math, arithmetic,
// comparison, logic); element-wise vector code applies it to elements.
typed_value typed_scalar_unary(typed_state* st, SEXP e, const typed_value& a);
typed_value typed_scalar_binary(typed_state* st, SEXP e, const typed_value& a,
                                const typed_value& b);

// A statement R runs as a whole (typed_boxed.cpp): its site, its value any.
int typed_site_statement(typed_state* st, SEXP node);

// ---- direct calls of compiled functions (typed_direct_call.cpp) ----
// Arguments a direct call passes: as many as a signature holds.
constexpr int TYPED_MAX_DIRECT_ARGS = 7;
// Whether site k (node e) tries a direct call; counts it in its statement.
bool typed_direct_site(typed_state* st, SEXP e, int k);
// Around a statement: its count of direct calls starts at none, and the
// reset text says when it has several (_dm[point]).
void typed_direct_statement(typed_state* st, int* saved_serial, int* saved_count);
const char* typed_direct_reset(typed_state* st, int point, const char* reset, int saved_serial,
                               int saved_count);
// The site's C: the direct attempt, then r_path (the call through R).
const char* typed_direct_text(typed_state* st, SEXP e, int k, const char* c_type,
                              const char* r_path, const char* check);
// A direct site no context gave a kind takes the callee's value of any kind.
bool typed_direct_default(typed_state* st, int k);
bool typed_direct_entry_ok(typed_state* st);
const char* typed_direct_formals(typed_state* st);
const char* typed_direct_statics(typed_state* st);
const char* typed_direct_setup(typed_state* st);

// ---- statements run through R (typed_boxed.cpp) ----
// Whether R can run s in rho inside typed code, its assignments read back.
bool typed_boxed_ok(typed_state* st, SEXP s);
void typed_boxed_stmt(typed_state* st, SEXP s, int point, bool tail);
// x$a, x[i], length(x), ... of a value typed code does not hold: R's value.
bool typed_boxed_value(typed_state* st, SEXP e);
typed_value typed_boxed_call(typed_state* st, SEXP e);
// seq_along(x) of a local or formal R holds: the setup of loop j's count,
// or nullptr when x is typed (or not a name typed code knows).
const char* typed_boxed_length(typed_state* st, SEXP x, int j);
// A for sequence R computes (cumsum(x), seq_len(n)[-1]): the setup of
// loop j's vector of *kind, or nullptr when R cannot compute it here.
const char* typed_boxed_sequence(typed_state* st, SEXP seq, int j, int* kind);
// Whether each loop's pass runs more typed statements than it pays for the
// statements R runs in it; false (with the reason) when one does not.
bool typed_boxed_worth(typed_state* st);

// ---- fields of lists and data frames R holds (typed_fields.cpp) ----
// x$name, x[["name"]], their elements, x[[k]] of a list of numbers.
bool typed_field_form(typed_state* st, SEXP e);
typed_value typed_field_read(typed_state* st, SEXP e);
bool typed_fields_used(typed_state* st);
// C text marking the fields' slots stale, put before any R code runs.
const char* typed_fields_stale(typed_state* st);
const char* typed_fields_declarations(typed_state* st);
// The unit's field names: its static declaration and its setup's lines.
const char* typed_fields_statics(typed_state* st);
const char* typed_fields_setup(typed_state* st);
// How many protect stack entries the slots take.
int typed_fields_protected(typed_state* st);
// Names the body takes a field of: lists, never given a kind.
void typed_mark_field_holders(typed_state* st, SEXP body);
bool typed_field_holder(typed_state* st, int i);
// x$name <- v of a local list R holds.
bool typed_field_store_form(typed_state* st, SEXP target);
void typed_field_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail);
// b <- l[[i]] of a name the body takes fields of; l[[i]] <- b of lists R holds.
void typed_list_bind(typed_state* st, SEXP target, SEXP rhs, int point, bool tail);
bool typed_list_store_form(typed_state* st, SEXP target, SEXP rhs);
void typed_list_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail);
// x$name[i] <- v of a list or data frame R holds.
bool typed_column_store_form(typed_state* st, SEXP target);
void typed_column_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail);
// A list R holds as the function's value.
bool typed_held_value_form(typed_state* st, SEXP e);
void typed_held_return(typed_state* st, SEXP e, int point);
// The forcing of a formal R holds (a list) at its first read (typed_call.cpp).
const char* typed_force_held(typed_state* st, int i);

// ---- vector expressions (typed_vector.cpp) ----
// Calls only vector code knows (ifelse, pmin, sum, rev, as.integer, ...).
bool typed_vector_form(SEXP e);
// The names of those forms, into out (at most max); returns how many.
int typed_vector_form_names(const char** out, int max);
typed_value typed_vector_call(typed_state* st, SEXP e);
// One- and two-operand calls with a vector operand, element-wise.
typed_value typed_vector_unary(typed_state* st, SEXP e, const typed_value& a);
typed_value typed_vector_binary(typed_state* st, SEXP e, const typed_value& a,
                                const typed_value& b);
// max(v) and min(v) of one vector.
typed_value typed_vector_extreme(typed_state* st, const typed_value& a, bool is_max);
// Statements with a vector expression: target <- v, the function's value
// (visible or not), and a value computed for its warnings only.
void typed_vector_assign(typed_state* st, int target, const typed_value& v, int point, bool tail);
void typed_vector_return(typed_state* st, const typed_value& v, int point, bool visible);
void typed_vector_discard(typed_state* st, const typed_value& v, int point);

// sum, prod, mean, min, max of one operand with na.rm (narm: C text, 0 or 1).
typed_value typed_vector_reduce_narm(typed_state* st, SEXP e, const typed_value& v,
                                     const char* narm);

// ---- reductions with na.rm (typed_narm.cpp) ----
bool typed_is_narm_call(SEXP e);
typed_value typed_narm_call(typed_state* st, SEXP e);

// ---- strings (typed_string.cpp) ----
// A string constant ("a", NA_character_) as a CHARSXP.
typed_value typed_string_constant(typed_state* st, SEXP e);
// Whether e is a call typed code computes on a string (nchar, substr,
// utf8ToInt of a string scalar), taken before it could be a call of R code.
bool typed_string_form(typed_state* st, SEXP e);
typed_value typed_string_call(typed_state* st, SEXP e);
// f(s) and a op b where an operand is a string: is.na, == and !=, else refused.
typed_value typed_string_unary(typed_state* st, SEXP e, const typed_value& a);
typed_value typed_string_binary(typed_state* st, SEXP e, const typed_value& a,
                                const typed_value& b);
// x[i] (R's NA beyond the end) and x[[i]] of a character vector.
typed_value typed_string_element(typed_state* st, const typed_value& x, const typed_value& i,
                                 bool single);
// strsplit(s, "")[[1]] as a for loop's sequence: the setup of loop j's
// vector (NULL when refused).
bool typed_string_split_form(typed_state* st, SEXP seq);
const char* typed_string_split(typed_state* st, SEXP seq, int j);
// ... as a value: a character vector whose fill is TYPED_SPLIT.
extern const char TYPED_SPLIT[];
typed_value typed_string_split_value(typed_state* st, SEXP e);
// matrix(..., dimnames = list(rows, cols)) of strings written in the body:
// nullptr when refused (typed_dimnames.cpp).
const typed_dimnames* typed_matrix_dimnames(typed_state* st, SEXP arg);
const char* typed_dimnames_set(const typed_dimnames* d, int i);
// switch(s, ...) of a string as a statement (typed_switch.cpp), and the
// pieces of typed_stmt.cpp it uses: a child statement at index of its
// parent, the assigned names saved and restored, the tail's NULL.
bool typed_switch_form(SEXP s);
void typed_switch_stmt(typed_state* st, SEXP s, int point, bool tail);
void typed_child(typed_state* st, SEXP s, int index, bool tail);
bool* typed_assigned_copy(typed_state* st);
void typed_assigned_restore(typed_state* st, const bool* from);
void typed_tail_null(typed_state* st, bool visible);
// Stores of a value into strided positions _b + q * _sp, q < _ns, of
// local i (typed_slice.cpp), shared by the row and column stores of a
// matrix and the slice stores of a vector: the vector typed code makes
// of an element-wise value first (nullptr for a name's vector or a
// scalar; *unkeep releases it), the value's length _ny and its element
// _r as kind, then R's recycling check, the copy of a vector the local
// does not own, and the loop.
const char* typed_store_made(typed_state* st, const typed_value& v, int point, const char** unkeep);
const char* typed_store_source(typed_state* st, const typed_value& v, const char* made, int kind);
void typed_store_strided(typed_state* st, int i, int kind, const char* elem, const char* unkeep,
                         int point);

// x[a:b] <- v on a typed vector (typed_slice_store.cpp).
bool typed_slice_store_form(SEXP target);
void typed_slice_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail);
// utf8ToInt(s) assigned to a local the body subscripts (typed_codes.cpp).
void typed_mark_indexed(typed_state* st, SEXP body);
bool typed_codes_form(typed_state* st, SEXP target, SEXP rhs);
typed_value typed_codes_value(typed_state* st, SEXP rhs);

// ---- vectors base functions give (typed_vector_site.cpp) ----
// `y <- cumsum(x)`, `o <- order(x)` for a local the body subscripts: R's
// vector, its kind checked, read in place; fill TYPED_R_VECTOR.
bool typed_vector_site_form(typed_state* st, SEXP target, SEXP rhs);
typed_value typed_vector_site_value(typed_state* st, SEXP rhs);
extern const char TYPED_R_VECTOR[];

// ---- c() of typed scalars as the value (typed_scalar_c.cpp) ----
bool typed_scalar_c_form(typed_state* st, SEXP e);
void typed_scalar_c_return(typed_state* st, SEXP e, int point);
// c(a, b, ...) of scalars stored into a row or column (typed_pack.cpp).
constexpr int TYPED_MAX_PACK = 16;
SEXP typed_base_c(typed_state* st, SEXP e);
bool typed_pack_form(typed_state* st, SEXP rhs);
bool typed_pack_values(typed_state* st, SEXP e, typed_value* args, int* n, int* kind,
                       int store_kind);
const char* typed_pack_decl(const typed_value* args, int n, int store_kind, const char* name);
// x <- c(k1, k2, ...) of constants (typed_const_vector.cpp): a vector
// made by its text, as a range is.
bool typed_const_vector_form(typed_state* st, SEXP rhs);
typed_value typed_const_vector(typed_state* st, SEXP rhs);
// seq_len(n), seq_along(x) and from:to as a value (typed_range.cpp): a
// new vector whose text makes it (an INTSXP, or R_NilValue with _bad set)
// and whose fill is TYPED_RANGE; the constant vectors and code points of
// other files are such values too.
extern const char TYPED_RANGE[];
bool typed_range_value_form(SEXP e);
typed_value typed_range_value(typed_state* st, SEXP e);
// Slots of _strs: one a string local (its name's index), then the temporaries.
int typed_string_slots(typed_state* st);

// ---- the translation (typed_translate.cpp) ----
// Translates body for the signature: st after its emitting pass, or with
// fail set when the body is not typed (codes already checked).
typed_state* typed_run(SEXP body, SEXP params, SEXP env, SEXP signature, SEXP lazy);

// ---- what typed code runs natively (typed_call.cpp), for kiln::supported() ----
int typed_native_heads(const char** out, int max);

// ---- the unit (typed_unit.cpp) ----
// The whole C unit of a translated body (st after its emitting pass).
const char* typed_unit_text(typed_state* st);
// C statements that take the forced value _f of formal i into its C
// variables (state TB_FORMAL), or run mismatch when it is not of the
// signature's kind.
const char* typed_formal_take(typed_state* st, int i, const char* mismatch);

// ---- chained assignment (typed_chain.cpp) ----
// a <- b <- v, x[i] <- x[j] <- v: targets assigned v, the innermost first.
bool typed_is_chain(SEXP s);
void typed_chain(typed_state* st, SEXP s, int point, bool tail);

// ---- growth of vectors (typed_growth.cpp) ----
// C statements enlarging vector i to newlen elements (C text).
const char* typed_grow_text(typed_state* st, int i, const char* newlen, int point);
// x <- c(x, v, ...) of scalars.
bool typed_is_growth(SEXP s);
void typed_growth(typed_state* st, SEXP s, int point, bool tail);

// ---- statements (typed_stmt.cpp) ----
// target <- rhs for a name or an element target (rhs: the value's node).
void typed_assign_target(typed_state* st, SEXP target, SEXP rhs, int point, bool tail);
void typed_stmt(typed_state* st, SEXP s, bool tail);
void typed_emit(typed_state* st, const char* format, ...) __attribute__((format(printf, 2, 3)));
int typed_new_point(typed_state* st);
const char* typed_fallback(int point);
