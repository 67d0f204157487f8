// A walk over a body's calls with a stack of its own (R_alloc'd, grown by
// doubling), so that a deep body stays off the C stack: pop a node, look at
// it, push its parts.
#ifndef KILN_TYPED_WALK_H
#define KILN_TYPED_WALK_H

#include <R.h>
#include <Rinternals.h>
#include <cstring>

struct typed_walk {
  SEXP* stack;
  int cap;
  int top;
};

static inline void typed_walk_start(typed_walk* w, SEXP body, int cap) {
  w->stack    = (SEXP*)R_alloc(cap, sizeof(SEXP));
  w->cap      = cap;
  w->top      = 1;
  w->stack[0] = body;
}

static inline SEXP typed_walk_pop(typed_walk* w) { return w->stack[--w->top]; }

// Pushes the call e's function and arguments.
static inline void typed_walk_push_parts(typed_walk* w, SEXP e) {
  for (SEXP a = e; a != R_NilValue; a = CDR(a)) {
    if (w->top == w->cap) {
      SEXP* bigger = (SEXP*)R_alloc(2 * w->cap, sizeof(SEXP));
      memcpy(bigger, w->stack, w->cap * sizeof(SEXP));
      w->stack = bigger;
      w->cap *= 2;
    }
    w->stack[w->top++] = CAR(a);
  }
}

#endif
