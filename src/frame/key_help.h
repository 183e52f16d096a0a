// Key-help lines: each key a form or a list names on its key-help line is declared once, with
// the label the line shows and what the key does, so that the line cannot drift from the keys.
// A key that no line names (Alt-L in the registration form) is declared the same way without a
// label.
#pragma once
#include <functional>
#include <vector>

#include "frame/form.h"
#include "screen/keys.h"

namespace koba::frame {

class Browse;

// A hot key of a form; without `run` a key every form handles itself (Enter, Ctrl-Enter, Esc).
struct FormKey {
  screen::Key key;
  TextDef label{};  // where the key-help line shows it; row 0: on no line
  std::function<void(Form&)> run;
};

// A key of a list: one of its own (Alt-M in the marking list ...), or without `run` one that
// every list handles (Ins, Enter, Ctrl-Enter, Del, Esc).
struct ListKey {
  screen::Key key;
  TextDef label{};  // where the key-help line shows it; row 0: on no line
  std::function<void(Browse&)> run;
};

// Adds the keys to the form's hot keys and their labels to its texts.
void add_keys(FormDef& d, std::vector<FormKey> keys);

}  // namespace koba::frame
