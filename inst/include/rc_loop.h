/* rc_loop.h: what a for loop needs: its sequence as R's for takes it, and
   one element of it per pass. */

/* The sequence of for (v in x): a factor loops over its labels, a pairlist
   as a list, NULL not at all (as an empty list: the loop takes LENGTH of
   the sequence, which NULL has not); any other non-vector is R's error. */
static inline SEXP RC__forseq(SEXP x)
{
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
        return RC__keep(x);
    case LISTSXP:
        return RC__keep(Rf_PairToVectorList(x));
    default:
        Rf_errorcall(R_NilValue, "invalid for() loop sequence");
    }
}

/* Element i of a sequence RC__forseq gave: a fresh scalar of its type, or
   a list's element itself. Integer and double sequences stored in the
   standard way are read inline. */
static inline SEXP RC__seqelt(SEXP seq, int i)
{
    int std = !rc_altrep(seq);
    switch (rc_type(seq)) {
    case INTSXP:  return RC__keep(rc_new_int1(std ? ((const int *) rc_std_data(seq))[i] : INTEGER_ELT(seq, i)));
    case REALSXP: return RC__keep(rc_new_real1(std ? ((const double *) rc_std_data(seq))[i] : REAL_ELT(seq, i)));
    case LGLSXP:  return RC__keep(Rf_ScalarLogical(LOGICAL_ELT(seq, i)));
    case STRSXP:  return RC__keep(Rf_ScalarString(STRING_ELT(seq, i)));
    case CPLXSXP: return RC__keep(Rf_ScalarComplex(COMPLEX_ELT(seq, i)));
    case RAWSXP:  return RC__keep(Rf_ScalarRaw(RAW_ELT(seq, i)));
    case VECSXP:
    case EXPRSXP: return RC__keep(VECTOR_ELT(seq, i));
    default:      Rf_errorcall(R_NilValue, "invalid for() loop sequence");
    }
}
