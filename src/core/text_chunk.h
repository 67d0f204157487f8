// The chunked text store: a document is a chain of 8 KB chunks from its head.
#pragma once
#include "core/limits.h"

struct text_chunk {
  char text[CHUNK_TEXT + 1]; // up to CHUNK_TEXT characters and a NUL
  int len;                   // characters in use
  text_chunk* next;          // following chunk, or none at the end
  text_chunk* head;          // first chunk of this chunk's document
};

// An empty chunk that heads a document of its own.
text_chunk* chunk_new_document();

// Appends text after chunk's own text, linking overflow chunks right after
// it; returns the chunk at which the next append to this section continues.
text_chunk* chunk_append(text_chunk* chunk, const char* text);

// Puts a new section in front of the chain starting at first, heading it.
text_chunk* chunk_new_section(text_chunk* first, const char* text);

// The last chunk of the document chunk belongs to.
text_chunk* chunk_last(text_chunk* chunk);

// All texts from head to the end, in chain order, as one transient string.
char* chunk_flatten(text_chunk* head);
