// The one encoder from R names to the C identifiers that generated code uses.
//
// A name that is a C identifier starting with a letter stays as it is. Any
// other name becomes "_" followed either by a mnemonic for a common operator
// (":" -> "_colon", "[" -> "_index") or by its bytes, letters and digits as
// they are, '.' as "_p", '_' as "_u" and every other byte as "_" and two
// lower-case hex digits. The encoding is injective: kept names never start
// with '_', the escapes are prefix-free, and a mnemonic decodes as a kept
// name, which is never encoded. "_" followed by a lower-case word that is no
// mnemonic (such as "_ar2") is therefore free for the runtime's own entries.
#pragma once

const char* encode_name(const char* name);

// The part of a symbol's C name after "_sym_": every '.' becomes '_' in a
// name made only of letters, digits, '.' and '_'; any other name is encoded.
const char* symbol_c_name(const char* name);

// Whether name is a C identifier (letters, digits and '_', not led by a digit).
bool is_c_identifier(const char* name);

// Whether name is a keyword of C (or of the GNU dialect R's compilers use).
bool is_c_keyword(const char* name);
