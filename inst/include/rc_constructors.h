/* rc_constructors.h: the constructors the generated code writes, redefined
   so that what they make is kept like every other value it holds. A literal
   (a compile-time constant) is made once per place it is written and kept
   for good: the generated code never changes a value, and the constant is
   marked not mutable, so R copies it before changing it. */

#undef ScalarReal
#undef ScalarInteger
#undef ScalarLogical
#undef ScalarString
#undef mkString

/* The value of make, made the first time this place runs. */
#define RC__CONSTANT(make)                      \
    __extension__({                             \
        static SEXP rc_const_;                  \
        if (rc_const_ == NULL) {                \
            rc_const_ = (make);                 \
            R_PreserveObject(rc_const_);        \
            MARK_NOT_MUTABLE(rc_const_);        \
        }                                       \
        rc_const_;                              \
    })

/* make, kept once per place when v is a literal, kept afresh otherwise. */
#define RC__MADE(v, make) (__builtin_constant_p(v) ? RC__CONSTANT(make) : RC__keep(make))

#define ScalarReal(d)    RC__MADE(d, Rf_ScalarReal(d))
#define ScalarInteger(i) RC__MADE(i, Rf_ScalarInteger(i))
#define ScalarLogical(i) RC__keep(Rf_ScalarLogical(i)) /* R shares TRUE, FALSE and NA already */
#define ScalarString(s)  RC__keep(Rf_ScalarString(s))
#define mkString(s)      RC__MADE(s, Rf_mkString(s))
