/*
 * Splits each declared key into the label a form draws and the action it runs.
 */
#include "frame/key_help.h"

namespace koba::frame {

void add_keys(FormDef& d, std::vector<FormKey> keys) {
  for (FormKey& k : keys) {
    if (k.label.row > 0) d.texts.push_back(std::move(k.label));
    if (k.run) d.hot_keys.push_back({k.key, std::move(k.run)});
  }
}

}  // namespace koba::frame
