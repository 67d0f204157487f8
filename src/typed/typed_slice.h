// Slices of typed vectors and rows and columns of typed matrices
// (typed_slice.cpp): read where they are, never copied, as operands of
// fused loops (reductions, new vectors) and as for loops' sequences; and
// row and column stores written as loops.
#pragma once
#include "typed/typed_state.h"

// An index that takes a run of positions: -1 (all but the first) or a:b.
bool typed_slice_index_form(SEXP index);
// What typed_slice_value takes: x[-1], x[-k] (all but the k-th) and
// x[a:b] of a name that is a numeric vector (or not known yet).
bool typed_slice_value_form(typed_state* st, SEXP e);
// x[-1], x[-k] and x[a:b] of a typed vector name x, as a fused value.
typed_value typed_slice_value(typed_state* st, SEXP e);
// x[cond] with cond a logical vector value: a fused value whose positions
// are those cond selects (a reduction's operand only).
typed_value typed_slice_filter(typed_state* st, const typed_value& x, const typed_value& cond);
// m[i, ] and m[, j] (one index missing) of a typed matrix.
bool typed_matrix_slice_form(SEXP e);
typed_value typed_matrix_slice(typed_state* st, SEXP e);
// dim(m)[k] and dim(m)[[k]] of a typed matrix.
bool typed_dim_form(SEXP e);
typed_value typed_dim_element(typed_state* st, SEXP e);
// seq_len(n)[-1], seq_along(x)[-1], (a:b)[-1] as a for loop's sequence:
// the inner range without its first pass.
bool typed_range_drop_first(SEXP seq);
const char* typed_range_drop_first_setup(int j);
// The range of such a sequence, without its parentheses.
SEXP typed_range_inner(SEXP seq);
// x[-1] and x[a:b] of a typed vector name as a for loop's sequence (loop
// j walks x's data from an offset, _fJ): its setup, nullptr when refused
// or not known yet; *kind the elements' kind.
bool typed_slice_sequence_form(SEXP seq);
// x[cond] as a for loop's sequence: the selected elements, made once
// before the loop into loop j's own vector.
bool typed_selection_sequence_form(SEXP seq);
const char* typed_selection_sequence(typed_state* st, SEXP seq, int j, int* kind);
const char* typed_slice_sequence(typed_state* st, SEXP seq, int j, int* kind);
// m[i, ] <- v and m[, j] <- v of a typed matrix.
void typed_matrix_slice_assign(typed_state* st, SEXP target, SEXP rhs, int point, bool tail);
