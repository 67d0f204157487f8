// The fused value of an element-wise vector expression (typed_vector.cpp
// builds and consumes them; typed_slice.cpp adds views of part of a
// vector or a matrix as operands).
#pragma once
#include "typed/typed_state.h"

// An operand read at its own position: a slice, a row or a column of a
// typed vector, whose element at the loop's position _jvK is at
// base + _jvK * stride of its name's data. The loop defines index as the
// position (or the position modulo len when recycled).
struct typed_view {
  const char* index; // C name of the position variable
  const char* len;   // C text of the view's length (a variable)
  typed_view* next;
};

struct typed_fused {
  int kind;         // the element's typed_kind
  const char* elem; // C text of the element
  const char* len;  // C text of the length (a variable)
  const char* pre;
  const char* post;
  bool* ops;         // per name: read as a vector operand
  typed_view* views; // operands read at positions of their own
  // x[cond]: C text of the logical that says whether the position is
  // selected (NA: the element is NA); nullptr for every position. Only a
  // reduction or a for loop takes such a value: its length is a count.
  const char* filter;
  // C text that is true when R's value would carry names (a row or a
  // column of a matrix with dimnames): a new vector of it is R's.
  const char* named;
};

typed_fused* typed_fused_new(typed_state* st, int kind, const char* elem, const char* len,
                             const char* pre, const char* post);
// to reads what from reads: its names, its views, whether it is named.
void typed_fused_add(typed_state* st, typed_fused* to, const typed_fused* from);
typed_value typed_fused_value(const typed_fused* f);
// C text that opens a block holding the vector of f's elements in r
// (protected once: the block's code unprotects it), or goes back to R at
// point when f cannot be made.
const char* typed_fused_build(typed_state* st, const typed_fused* f, int point, const char* r);
// The loop over f's positions (its selected ones for x[cond]) running
// step, C statements reading the element as the variable e.
const char* typed_fused_loop(typed_state* st, const typed_fused* f, const char* e,
                             const char* step);
// rev() of a value reading one slice and nothing else (typed_rev_view.cpp).
bool typed_reversible_view(typed_state* st, const typed_fused* f);
typed_value typed_reversed_view(typed_state* st, const typed_fused* f);
// Any typed value as an operand of element-wise code (nullptr: refused).
const typed_fused* typed_fused_operand(typed_state* st, const typed_value& v);
