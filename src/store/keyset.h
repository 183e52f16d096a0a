// The place of a record file's current sequence: reads forward return the entries after it and
// reads back the entries before it, the key values and the record number compared as one row, so
// that each step is one short keyset query and no statement stays open between steps.
#pragma once
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "store/record_file.h"

namespace koba::store::keyset {

enum class Direction : std::uint8_t { Forward, Back };
// Before the first or after the last entry of the sequence.
enum class Edge : std::uint8_t { None, Start, End };

// Value: a key value as the store binds it.
template <class Value>
struct Cursor {
  int key = 0;  // 0 = physical order
  Edge edge = Edge::None;
  std::vector<Value> values;
  RecNo forward_after = std::numeric_limits<RecNo>::min();
  RecNo back_before = std::numeric_limits<RecNo>::max();
  // Whether a record lies beyond the place in each direction, when known (-1 unknown).
  int more_forward = -1;
  int more_back = -1;

  // On an entry: its key values and record number.
  void on(int k, std::vector<Value> v, RecNo r) {
    key = k;
    edge = Edge::None;
    values = std::move(v);
    forward_after = back_before = r;
    more_forward = more_back = -1;
  }
  // Before the first entry of key k whose values are v or above, and after the last below them.
  void at_values(int k, std::vector<Value> v) {
    *this = Cursor{};
    key = k;
    values = std::move(v);
  }
  // Narrowed to the record number at: among equal key values, the entry of `at` comes next
  // either way.
  void around(RecNo at) {
    forward_after = at - 1;
    back_before = at + 1;
  }
  // Past the last entry in direction d.
  void past(Direction d) {
    edge = d == Direction::Forward ? Edge::End : Edge::Start;
    more_forward = more_back = -1;
  }
  // Whether a read in direction d can find anything at all from the place.
  [[nodiscard]] bool blocked(Direction d) const {
    return (edge == Edge::Start && d == Direction::Back) || (edge == Edge::End && d == Direction::Forward);
  }
  [[nodiscard]] int& more(Direction d) { return d == Direction::Forward ? more_forward : more_back; }
};

}  // namespace koba::store::keyset
