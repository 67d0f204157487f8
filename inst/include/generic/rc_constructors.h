/* rc_constructors.h: the constructors the generated code writes, redefined
   so that what they make is kept like every other value it holds. A literal
   is made once per place it is written and kept for good: the constant is
   marked not mutable, so R (and an in-place assignment) copies it before
   changing it. */

#undef ScalarReal
#undef ScalarInteger
#undef ScalarLogical
#undef ScalarString
#undef mkString

/* A literal's value made for good into *slot: out of line, so that a long
   body full of literals costs the C compiler one call each. */
static __attribute__((noinline, cold, unused)) SEXP rc_literal_kept(SEXP *slot, SEXP value)
{
    R_PreserveObject(value);
    MARK_NOT_MUTABLE(value);
    *slot = value;
    return value;
}

static __attribute__((noinline, unused)) SEXP rc_literal_real(SEXP *slot, double d)
{
    return *slot != NULL ? *slot : rc_literal_kept(slot, Rf_ScalarReal(d));
}

static __attribute__((noinline, unused)) SEXP rc_literal_int(SEXP *slot, int i)
{
    return *slot != NULL ? *slot : rc_literal_kept(slot, Rf_ScalarInteger(i));
}

static __attribute__((noinline, unused)) SEXP rc_literal_string(SEXP *slot, const char *s)
{
    return *slot != NULL ? *slot : rc_literal_kept(slot, Rf_mkString(s));
}

/* The value of make(v), made the first time this place runs. */
#define RC__CONSTANT(make, v)                                       \
    __extension__({                                                 \
        static SEXP rc_const_;                                      \
        make(&rc_const_, (v));                                      \
    })

/* The generated code writes these constructors with literals only (a
   number, a string, or one of R's fixed values such as NA_REAL and R_NaN),
   so each place makes its value once and keeps it. */
#define ScalarReal(d)    RC__CONSTANT(rc_literal_real, d)
#define ScalarInteger(i) RC__CONSTANT(rc_literal_int, i)
#define ScalarLogical(i) RC__keep(Rf_ScalarLogical(i)) /* R shares TRUE, FALSE and NA already */
#define ScalarString(s)  RC__keep(Rf_ScalarString(s))
#define mkString(s)      RC__CONSTANT(rc_literal_string, s)
