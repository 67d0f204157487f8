// The operator table: the names the compiler treats specially, and their kinds.
#pragma once
#include "core/compile_state.h"

constexpr int OP_NONE   = 0;       // a name in no row: an ordinary call
constexpr int OP_MATH1  = 0x1;     // one-argument math function with a wrapper line
constexpr int OP_ARITH  = 0x2;     // arithmetic operator: RC__ar1 / RC__ar2
constexpr int OP_BLOCK  = 0x103;   // "{": statements in order
constexpr int OP_FOR    = 0x203;   // for loop
constexpr int OP_RANGE  = 0x303;   // ":": folded or an ordinary call
constexpr int OP_GROUP  = 0x403;   // "(": passes its argument through
constexpr int OP_ASSIGN = 0x503;   // "<-" and "="
constexpr int OP_EFFECT = 0x10000; // print, plot, show: never folded

struct op_entry {
  const char* name;
  int kind;
};

// OP_ROWS rows, then an end row with no name.
extern const op_entry op_table[OP_ROWS + 1];

// The row whose name is exactly name, or -1.
int op_find(const char* name);
