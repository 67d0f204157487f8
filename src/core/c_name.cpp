// Encoding R names into C identifiers.
#include "core/c_name.h"
#include <R.h>
#include <cstdio>
#include <cstring>

struct mnemonic {
  const char* name; // the R name
  const char* word; // written after "_"
};

// Lower-case words only, never containing '_': see the header.
static const mnemonic MNEMONICS[] = {
    {":", "colon"},
    {"[", "index"},
    {"[[", "index2"},
    {"[<-", "subassign"},
    {"[[<-", "subassign2"},
    {"$", "dollar"},
    {"$<-", "dollarassign"},
    {"@", "at"},
    {"==", "eq"},
    {"!=", "ne"},
    {"<", "lt"},
    {">", "gt"},
    {"<=", "le"},
    {">=", "ge"},
    {"!", "not"},
    {"&", "and"},
    {"|", "or"},
    {"&&", "andand"},
    {"||", "oror"},
    {"+", "plus"},
    {"-", "minus"},
    {"*", "times"},
    {"/", "div"},
    {"^", "pow"},
    {"%%", "mod"},
    {"%/%", "intdiv"},
    {"%in%", "in"},
    {"%*%", "matmul"},
    {"%o%", "outer"},
    {"~", "tilde"},
    {"(", "paren"},
    {"{", "brace"},
    {"<-", "assign"},
    {"=", "eqassign"},
    {"<<-", "superassign"},
    {"::", "ns"},
    {":::", "ns3"},
    {"?", "help"},
};

// Compared by range rather than with isalpha(), so the locale cannot let further bytes into a C
// identifier.
static bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool is_alnum(char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }

bool is_c_identifier(const char* name) {
  // The empty name has to be refused here, since the loop below would accept it.
  if (!name[0] || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char* c = name; *c; c++)
    if (!is_alnum(*c) && *c != '_') return false;
  return true;
}

static const char* const C_KEYWORDS[] = {
    "auto",           "break",         "case",       "char",
    "const",          "continue",      "default",    "do",
    "double",         "else",          "enum",       "extern",
    "float",          "for",           "goto",       "if",
    "inline",         "int",           "long",       "register",
    "restrict",       "return",        "short",      "signed",
    "sizeof",         "static",        "struct",     "switch",
    "typedef",        "union",         "unsigned",   "void",
    "volatile",       "while",         "asm",        "typeof",
    "_Alignas",       "_Alignof",      "_Atomic",    "_Bool",
    "_Complex",       "_Generic",      "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local",
};

bool is_c_keyword(const char* name) {
  for (const char* keyword : C_KEYWORDS)
    if (strcmp(keyword, name) == 0) return true;
  return false;
}

// A leading '_' disqualifies even a valid identifier, which leaves that prefix to encoded names:
// "_x" becomes "__ux".
static bool is_kept(const char* name) { return is_alpha(name[0]) && is_c_identifier(name); }

// "a.b" gives "_a_pb" and "a b" gives "_a_20b". Since 'p' and 'u' are not hex digits, the two
// short escapes cannot be mistaken for the start of a hex one.
static const char* escape_bytes(const char* name) {
  size_t n  = strlen(name);
  char* out = R_alloc(3 * n + 2, 1); // "_" and at most three characters a byte
  char* at  = out;
  *at++     = '_';
  for (const char* c = name; *c; c++) {
    if (is_alnum(*c)) {
      *at++ = *c;
    } else if (*c == '.') {
      *at++ = '_';
      *at++ = 'p';
    } else if (*c == '_') {
      *at++ = '_';
      *at++ = 'u';
    } else {
      // Without the cast a byte above 0x7f could be sign-extended and print eight digits; snprintf
      // would then return the uncut length and move at too far. Size 4 includes a NUL that the
      // next character overwrites.
      at += snprintf(at, 4, "_%02x", (unsigned char)*c);
    }
  }
  *at = '\0';
  return out;
}

const char* encode_name(const char* name) {
  // This path returns the caller's own pointer, so the result lives only as long as the argument;
  // the other paths return R_alloc memory.
  if (is_kept(name)) return name;
  // Operators are looked up before the bytes are escaped, or "[" would come out as "_5b" instead
  // of "_index".
  for (const mnemonic& m : MNEMONICS)
    if (strcmp(m.name, name) == 0) {
      char* out = R_alloc(strlen(m.word) + 2, 1);
      out[0]    = '_';
      strcpy(out + 1, m.word);
      return out;
    }
  return escape_bytes(name);
}

// Unlike encode_name() this is not one-to-one: "x.y" and "x_y" both give "x_y". One character
// outside the set sends the whole name to the encoder, so "x-y" gives "_x_2dy".
const char* symbol_c_name(const char* name) {
  for (const char* c = name; *c; c++)
    if (!is_alnum(*c) && *c != '.' && *c != '_') return encode_name(name);
  char* out = R_alloc(strlen(name) + 1, 1);
  strcpy(out, name);
  for (char* c = out; *c; c++)
    if (*c == '.') *c = '_';
  return out;
}
