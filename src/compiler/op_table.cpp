// The operator table, searched in row order.
#include "compiler/op_table.h"
#include <cstring>

// Maps each specially treated name to the kind that steers how its call is compiled. op_find turns
// a name into a row index, and the caller reads the kind from that row, as fresh_temporary does. A
// new row needs OP_ROWS raised with it, since the bound is OP_ROWS + 1.
const op_entry op_table[OP_ROWS + 1] = {
    {"{", OP_BLOCK},          //  0
    {"for", OP_FOR},          //  1
    {":", OP_RANGE},          //  2
    {"=", OP_ASSIGN},         //  3
    {"<-", OP_ASSIGN},        //  4
    {"+", OP_ARITH},          //  5
    {"-", OP_ARITH},          //  6
    {"*", OP_ARITH},          //  7
    {"/", OP_ARITH},          //  8
    {"^", OP_ARITH},          //  9
    {"%%", OP_ARITH},         // 10
    {"(", OP_GROUP},          // 11
    {"floor", OP_MATH1},      // 12
    {"ceil", OP_MATH1},       // 13
    {"sqrt", OP_MATH1},       // 14
    {"sign", OP_MATH1},       // 15
    {"trunc", OP_MATH1},      // 16
    {"exp", OP_MATH1},        // 17
    {"expm1", OP_MATH1},      // 18
    {"log1p", OP_MATH1},      // 19
    {"cos", OP_MATH1},        // 20
    {"sin", OP_MATH1},        // 21
    {"tan", OP_MATH1},        // 22
    {"acos", OP_MATH1},       // 23
    {"asin", OP_MATH1},       // 24
    {"cosh", OP_MATH1},       // 25
    {"sinh", OP_MATH1},       // 26
    {"tanh", OP_MATH1},       // 27
    {"acosh", OP_MATH1},      // 28
    {"asinh", OP_MATH1},      // 29
    {"atanh", OP_MATH1},      // 30
    {"lgammafn", OP_MATH1},   // 31
    {"gammafn", OP_MATH1},    // 32
    {"digamma", OP_MATH1},    // 33
    {"trigamma", OP_MATH1},   // 34
    {"gamma_cody", OP_MATH1}, // 35
    {"print", OP_EFFECT},     // 36
    {"plot", OP_EFFECT},      // 37
    {"show", OP_EFFECT},      // 38
    {nullptr, 0},             // end
};

// Compares whole names, case included: "<-" gives 4, while "ceiling" gives -1 because row 13 is
// "ceil".
int op_find(const char* name) {
  // Stops before the end row, whose null name must not reach strcmp.
  for (int row = 0; row < OP_ROWS; row++)
    if (strcmp(op_table[row].name, name) == 0) return row;
  // Not a valid index, so test for it before reading op_table.
  return -1;
}
