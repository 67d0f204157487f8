// What kiln.so exports: the library is built with hidden visibility, and
// only the functions marked here are visible to R.
#pragma once
#include <R_ext/Visibility.h>

#define KILN_EXPORT extern "C" attribute_visible
