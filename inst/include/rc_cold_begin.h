/* rc_cold_begin.h: the part of a long body that follows has no loop; its
   entries go out of line (see rc_cold.h). */
#define RC__ar2 rc_ar2_cold
#define RC__ar1 rc_ar1_cold
#define rc_compare rc_compare_cold
#define rc_index rc_index_cold
#define rc_setelt rc_setelt_cold
