/* rc_constructors.h: the constructors the generated code writes, redefined
   so that what they make is kept like every other value it holds. */

#undef ScalarReal
#undef ScalarInteger
#undef ScalarLogical
#undef ScalarString
#undef mkString

#define ScalarReal(d)    RC__keep(Rf_ScalarReal(d))
#define ScalarInteger(i) RC__keep(Rf_ScalarInteger(i))
#define ScalarLogical(i) RC__keep(Rf_ScalarLogical(i))
#define ScalarString(s)  RC__keep(Rf_ScalarString(s))
#define mkString(s)      RC__keep(Rf_mkString(s))
