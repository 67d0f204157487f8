/* rc_native.h: native versions of the R calls loops use most. Each is a
   macro named as the compiler names the call, so the driver does not route
   it to R; each takes any number of arguments and goes to R for the counts
   and values its fast path does not cover. */

/* length(x) of a vector or NULL no method can claim. */
static inline SEXP rc_length(int n, const SEXP *argv)
{
    if (n == 1 && argv[0] == R_NilValue) return RC__keep(rc_new_int1(0));
    if (n == 1 && !rc_object(argv[0]) && rc_is_vector_type(rc_type(argv[0]))) {
        R_xlen_t len = rc_vector_length(argv[0]);
        return RC__keep(len <= INT_MAX ? rc_new_int1((int) len) : rc_new_real1((double) len));
    }
    return RC__FALLBACK("length", n, argv);
}

/* log(x) of one plain numeric scalar, as R's math1 over R_log: 0 is -Inf,
   NA and NaN stay as they are; a negative x (R warns), a base, a vector
   or an object go to R. */
static inline SEXP rc_log(int n, const SEXP *argv)
{
    if (n == 1 && rc_plain_num1(argv[0])) {
        double a = rc_real0(argv[0]);
        if (!(a < 0)) return RC__keep(rc_new_real1(a > 0 ? log(a) : a == 0 ? R_NegInf : a));
    }
    return RC__FALLBACK("log", n, argv);
}

#define RC__NATIVE(fn, ...) fn(RC__NARGS(__VA_ARGS__), RC__ARGV(__VA_ARGS__))
#define RC__COMPARE(op, ...) rc_compare(op, RC__NARGS(__VA_ARGS__), RC__ARGV(__VA_ARGS__))

#define RC_length(...)    RC__NATIVE(rc_length, ##__VA_ARGS__)
#define RC_log(...)       RC__NATIVE(rc_log, ##__VA_ARGS__)
#define RC__index(...)    RC__NATIVE(rc_index, ##__VA_ARGS__)
#define RC__index2(...)   RC__NATIVE(rc_index2, ##__VA_ARGS__)
#define RC__dollar(...)   RC__NATIVE(rc_dollar, ##__VA_ARGS__)
#define RC__colon(...)    RC__NATIVE(rc_colon, ##__VA_ARGS__)
#define RC_seq_len(...)   RC__NATIVE(rc_seq_len, ##__VA_ARGS__)
#define RC_seq_along(...) RC__NATIVE(rc_seq_along, ##__VA_ARGS__)
#define RC__eq(...)       RC__COMPARE(RC__CMP_EQ, ##__VA_ARGS__)
#define RC__ne(...)       RC__COMPARE(RC__CMP_NE, ##__VA_ARGS__)
#define RC__lt(...)       RC__COMPARE(RC__CMP_LT, ##__VA_ARGS__)
#define RC__gt(...)       RC__COMPARE(RC__CMP_GT, ##__VA_ARGS__)
#define RC__le(...)       RC__COMPARE(RC__CMP_LE, ##__VA_ARGS__)
#define RC__ge(...)       RC__COMPARE(RC__CMP_GE, ##__VA_ARGS__)
