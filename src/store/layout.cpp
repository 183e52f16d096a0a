/*
 * Answers questions about a record from its field table, and walks the same table to clear or
 * compare record structs in memory. Two sizes are kept apart: the data model's size of an entry,
 * which adds up to the record size, and its size in the struct. The in-memory functions reach a
 * field through its offset, so the layout must describe the very struct that is passed in.
 */
#include "store/layout.h"

#include <cstring>
#include <limits>

#include "store/str.h"

namespace koba::store {

std::size_t stored_size(const FieldDesc& field) {
  switch (field.kind) {
    case FieldKind::Text: return field.width;
    case FieldKind::Byte: return 1;
    case FieldKind::Short: return 2;
    case FieldKind::Long: return 4;
    case FieldKind::Real: return 8;
    case FieldKind::Phone: return 6;
    case FieldKind::Memo: return 0;
  }
  return 0;
}

namespace {
// The size of one entry in the record struct, which is also the step between array entries. It
// differs from stored_size() for Phone (8 bytes here, 6 there) and Memo (0 there), so the two
// cannot be swapped.
std::size_t memory_size(const FieldDesc& field) {
  switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Memo: return TextEntry::size(field.width);
    case FieldKind::Byte: return sizeof(std::uint8_t);
    case FieldKind::Short: return sizeof(std::int16_t);
    case FieldKind::Long: return sizeof(std::int32_t);
    case FieldKind::Real: return sizeof(double);
    case FieldKind::Phone: return sizeof(std::int64_t);
  }
  return 0;
}
}  // namespace

std::size_t Layout::record_size() const {
  std::size_t total = 0;
  // A Text of width 20 and a Short with three entries give 20 + 2 * 3 = 26 bytes.
  for (const auto& f : fields) total += stored_size(f) * f.count;
  return total;
}

bool Layout::has_memo() const {
  for (const auto& f : fields) {
    if (f.kind == FieldKind::Memo) return true;
  }
  return false;
}

std::string Layout::column(int field, int entry) const {
  // The index is not checked, so a -1 from field_index() must be ruled out before the call.
  const FieldDesc& f = fields[static_cast<std::size_t>(field)];
  if (f.count == 1) return f.name;
  return std::string(f.name) + "_" + std::to_string(entry + 1);
}

int Layout::field_index(const char* name) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (std::strcmp(fields[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

Layout Layout::first_layout() const {
  Layout first = *this;
  if (has_added_fields()) first.fields.resize(first_fields);
  // Zero stands for no added fields, so has_added_fields() is false for the result.
  first.first_fields = 0;
  return first;
}

// Writes only the entries the table describes; bytes between fields keep what they held. For Text,
// Memo and Byte, Lowest gives the same as Blank.
void clear_record(const Layout& layout, void* record, Fill fill) {
  auto* base = static_cast<unsigned char*>(record);
  for (const auto& f : layout.fields) {
    const std::size_t size = memory_size(f);
    for (int i = 0; i < f.count; ++i) {
      unsigned char* p = base + f.offset + size * static_cast<std::size_t>(i);
      switch (f.kind) {
        case FieldKind::Text:
        case FieldKind::Memo:
          if (fill == Fill::Highest) {
            TextEntry::fill_highest(p, f.width);
          } else {
            TextEntry::clear(p, f.width);
          }
          break;
        case FieldKind::Byte: *p = fill == Fill::Highest ? 0xFF : 0; break;
        case FieldKind::Short: {
          const std::int16_t v = fill == Fill::Lowest    ? std::numeric_limits<std::int16_t>::min()
                                 : fill == Fill::Highest ? std::numeric_limits<std::int16_t>::max()
                                                         : 0;
          std::memcpy(p, &v, sizeof v);
          break;
        }
        case FieldKind::Long: {
          const std::int32_t v = fill == Fill::Lowest    ? std::numeric_limits<std::int32_t>::min()
                                 : fill == Fill::Highest ? std::numeric_limits<std::int32_t>::max()
                                                         : 0;
          std::memcpy(p, &v, sizeof v);
          break;
        }
        case FieldKind::Real: {
          // lowest() and not min(), which for a double is the smallest positive normal value and
          // would sort above zero.
          const double v = fill == Fill::Lowest    ? std::numeric_limits<double>::lowest()
                           : fill == Fill::Highest ? std::numeric_limits<double>::max()
                                                   : 0.0;
          std::memcpy(p, &v, sizeof v);
          break;
        }
        case FieldKind::Phone: {
          // Eleven nines, the limit of DECIMAL(11,0) rather than of the 64-bit integer that holds
          // it.
          const std::int64_t v = fill == Fill::Lowest    ? -99999999999LL
                                 : fill == Fill::Highest ? 99999999999LL
                                                         : 0;
          std::memcpy(p, &v, sizeof v);
          break;
        }
      }
    }
  }
}

bool same_record(const Layout& layout, const void* a, const void* b) {
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  for (const auto& f : layout.fields) {
    const std::size_t bytes = memory_size(f) * f.count;
    // Reals are compared by value: 0.0 equals -0.0 though their bytes differ, and a NaN is unequal
    // even to itself. Other kinds are compared as bytes, all entries of the field at once.
    if (f.kind == FieldKind::Real) {
      for (int i = 0; i < f.count; ++i) {
        double x, y;
        std::memcpy(&x, pa + f.offset + sizeof(double) * i, sizeof x);
        std::memcpy(&y, pb + f.offset + sizeof(double) * i, sizeof y);
        if (x != y) return false;
      }
    } else if (std::memcmp(pa + f.offset, pb + f.offset, bytes) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace koba::store
