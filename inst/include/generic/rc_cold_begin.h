/* rc_cold_begin.h: the part of a long body that follows has no loop; its
   entries go out of line (see rc_cold.h). */
/* Straight-line code that runs once per call and calls the runtime out of
   line: optimising it costs the C compiler much and gains nothing. */
#ifndef RC__COLD_PART
#if defined(__GNUC__) && !defined(__clang__)
#define RC__COLD_PART __attribute__((optimize("O0")))
#else
#define RC__COLD_PART
#endif
#endif
#define RC__ar2 rc_ar2_cold
#define RC__ar1 rc_ar1_cold
#define rc_compare rc_compare_cold
#define rc_index rc_index_cold
#define rc_setelt rc_setelt_cold
