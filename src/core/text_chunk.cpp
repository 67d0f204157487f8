// Chunk allocation, appending, sections and flattening. Chunks come from
// R_alloc and vanish when the .Call that made them returns.
#include "core/text_chunk.h"
#include <R.h>
#include <cstring>

// Links one way only: the caller must still point the preceding chunk's next at the result.
static text_chunk* chunk_alloc(text_chunk* next, text_chunk* head) {
  text_chunk* chunk = (text_chunk*)R_alloc(1, sizeof(text_chunk));
  chunk->text[0]    = '\0';
  chunk->len        = 0;
  chunk->next       = next;
  chunk->head       = head;
  return chunk;
}

text_chunk* chunk_new_document() {
  text_chunk* chunk = chunk_alloc(nullptr, nullptr);
  chunk->head       = chunk;
  return chunk;
}

// Copies n characters to the end of chunk and terminates them.
static void chunk_fill(text_chunk* chunk, const char* text, int n) {
  memcpy(chunk->text + chunk->len, text, n);
  chunk->len += n;
  chunk->text[chunk->len] = '\0';
}

text_chunk* chunk_append(text_chunk* chunk, const char* text) {
  long n = (long)strlen(text);
  if (n <= 0) return chunk;
  long room = CHUNK_TEXT - chunk->len;
  // The comparison is strict, so a text that exactly fills the chunk goes on below and leaves a
  // fresh, empty chunk as the place to continue.
  if (n < room) {
    chunk_fill(chunk, text, (int)n);
    return chunk;
  }
  if (room > 0) {
    chunk_fill(chunk, text, (int)room);
    text += room;
    n -= room;
  }
  for (;;) {
    // The fresh chunk goes between chunk and its old successor, so a section with others behind it
    // grows in place and the text order holds.
    text_chunk* fresh = chunk_alloc(chunk->next, chunk->head);
    chunk->next       = fresh;
    if (n <= 0) return fresh; // the text exactly filled the room
    if (n < CHUNK_TEXT) {
      chunk_fill(fresh, text, (int)n);
      return fresh;
    }
    chunk_fill(fresh, text, CHUNK_TEXT);
    text += CHUNK_TEXT;
    n -= CHUNK_TEXT;
    chunk = fresh;
  }
}

text_chunk* chunk_new_section(text_chunk* first, const char* text) {
  text_chunk* chunk = chunk_alloc(first, nullptr);
  // Set before the append, because overflow chunks copy their head from this one.
  chunk->head       = chunk;
  for (text_chunk* c = first; c; c = c->next) c->head = chunk;
  // The result is where the section continues, which is not the head once text has overflowed.
  return chunk_append(chunk, text);
}

// Walks on from the chunk given, so a cursor near the end keeps this short.
text_chunk* chunk_last(text_chunk* chunk) {
  while (chunk->next) chunk = chunk->next;
  return chunk;
}

char* chunk_flatten(text_chunk* head) {
  size_t total = 0;
  for (text_chunk* c = head; c; c = c->next) total += c->len;
  char* flat = R_alloc(total + 1, 1);
  char* at   = flat;
  for (text_chunk* c = head; c; c = c->next) {
    memcpy(at, c->text, c->len);
    at += c->len;
  }
  *at = '\0';
  return flat;
}
