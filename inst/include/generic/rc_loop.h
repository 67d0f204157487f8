/* rc_loop.h: what a for loop needs: its sequence as R's for takes it, and
   one element of it per pass. */

#define RC__CHUNK 64 /* elements of an ALTREP integer sequence read at once */

/* The last chunk read from an ALTREP integer sequence (such as a long
   1:n, which R keeps compact): elements [start, start + len) of seq. It is
   forgotten whenever a loop begins, so it never outlives its sequence. */
static struct {
    SEXP seq;
    R_xlen_t start, len;
    int buf[RC__CHUNK];
} rc_chunk;

/* Element i of an ALTREP integer sequence, a chunk at a time. */
static inline int rc_altrep_int_at(SEXP seq, R_xlen_t i)
{
    if (seq != rc_chunk.seq || i < rc_chunk.start || i >= rc_chunk.start + rc_chunk.len) {
        rc_chunk.seq = seq;
        rc_chunk.start = i;
        rc_chunk.len = INTEGER_GET_REGION(seq, i, RC__CHUNK, rc_chunk.buf);
    }
    return rc_chunk.buf[i - rc_chunk.start];
}

/* The sequence of for (v in x): a factor loops over its labels, a pairlist
   as a list, NULL not at all (as an empty list: the loop takes LENGTH of
   the sequence, which NULL has not); any other non-vector is R's error. */
static inline SEXP RC__forseq(SEXP x)
{
    rc_chunk.seq = NULL;
    if (Rf_inherits(x, "factor")) return RC__keep(Rf_asCharacterFactor(x));
    switch (TYPEOF(x)) {
    case NILSXP:
        return RC__keep(Rf_allocVector(VECSXP, 0));
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case STRSXP:
    case RAWSXP:
    case VECSXP:
    case EXPRSXP:
        /* The loop holds the sequence while the body may change x in place. */
        return RC__keep(RC__alias(x));
    case LISTSXP:
        return RC__keep(Rf_PairToVectorList(x));
    default:
        Rf_errorcall(RC__CALL, "invalid for() loop sequence");
    }
}

/* Element i of a sequence RC__forseq gave: a fresh scalar of its type, or
   a list's element itself. Integer and double sequences stored in the
   standard way are read inline. */
static inline SEXP RC__seqelt(SEXP seq, R_xlen_t i)
{
    int std = !rc_altrep(seq);
    switch (rc_type(seq)) {
    case INTSXP:  return RC__keep(rc_new_int1(std ? ((const int *) rc_std_data(seq))[i] : rc_altrep_int_at(seq, i)));
    case REALSXP: return RC__keep(rc_new_real1(std ? ((const double *) rc_std_data(seq))[i] : REAL_ELT(seq, i)));
    case LGLSXP:  return RC__keep(Rf_ScalarLogical(LOGICAL_ELT(seq, i)));
    case STRSXP:  return RC__keep(Rf_ScalarString(STRING_ELT(seq, i)));
    case CPLXSXP: return RC__keep(Rf_ScalarComplex(COMPLEX_ELT(seq, i)));
    case RAWSXP:  return RC__keep(Rf_ScalarRaw(RAW_ELT(seq, i)));
    case VECSXP:
    case EXPRSXP: return RC__keep(VECTOR_ELT(seq, i));
    default:      Rf_errorcall(RC__CALL, "invalid for() loop sequence");
    }
}

/* RC__seqelt for the structured layout's loops: the previous pass's value
   of the loop variable is reused when it is a plain integer or double
   scalar that nothing R counts refers to (a second C holder marks it), as
   R's byte-code reuses its loop variable's cell. */
static inline SEXP RC__seqelt_into(SEXP seq, R_xlen_t i, SEXP prev)
{
    int t = rc_type(seq);
    if ((t != INTSXP && t != REALSXP) || rc_type(prev) != t || rc_attrib(prev) != R_NilValue ||
        rc_altrep(prev) || rc_std_length(prev) != 1 || rc_refcnt(prev) != 0)
        return RC__seqelt(seq, i);
    int std = !rc_altrep(seq);
    if (t == INTSXP)
        *(int *) rc_std_data(prev) = std ? ((const int *) rc_std_data(seq))[i] : rc_altrep_int_at(seq, i);
    else
        *(double *) rc_std_data(prev) = std ? ((const double *) rc_std_data(seq))[i] : REAL_ELT(seq, i);
    return prev;
}
