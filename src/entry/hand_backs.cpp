// Retiring typed versions that hand back at nearly every call.
#include "entry/hand_backs.h"
#include "entry/unit_record.h"

int kiln_handed_back = 0;

// A window long enough that arguments which only sometimes miss the
// version's assumptions (an NA now and then) do not retire it.
constexpr int HAND_BACK_WINDOW = 64;

void count_typed_call(typed_version* v, bool handed_back) {
  v->window_calls++;
  if (handed_back) v->window_backs++;
  if (v->window_calls < HAND_BACK_WINDOW) return;
  if (v->window_backs * 10 >= v->window_calls * 9) {
    v->entry   = nullptr;
    v->retired = 1;
  }
  v->window_calls = 0;
  v->window_backs = 0;
}
