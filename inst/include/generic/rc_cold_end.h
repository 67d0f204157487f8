/* rc_cold_end.h: back to the inlined entries. */
#undef RC__ar2
#undef RC__ar1
#undef rc_compare
#undef rc_index
#undef rc_setelt
