// Field descriptors: one table per record type names every field in record order with its type,
// width and repeat count. The table is the single source of the record size, the SQL schema,
// binding, whole-record compare, copy and clear.
//
// DO NOT CHANGE the order, types or widths of existing fields: they are the stored layout of the
// data files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koba::store {

enum class FieldKind : std::uint8_t {
  Text,   // Str<width>
  Byte,   // std::uint8_t
  Short,  // std::int16_t
  Long,   // std::int32_t (also dates and times)
  Real,   // double (money in dollars)
  Phone,  // std::int64_t, DECIMAL(11,0): 6 bytes in the record
  Memo,   // Str<256> stored with the record, outside the fixed-length part
};

enum class Collation : std::uint8_t { Exact, NoCase };

struct FieldDesc {
  const char* name;        // the field's name without prefix ("LastName")
  FieldKind kind;
  std::uint16_t width;     // characters for Text and Memo; ignored otherwise
  std::uint16_t count;     // 1, or the number of array entries (columns Name_1..Name_n)
  std::size_t offset;      // offset of the member in the record struct
  Collation collation = Collation::Exact;
};

enum class Uniqueness : std::uint8_t { Unique, Duplicates };

struct KeyDesc {
  std::vector<int> fields;  // indices into the layout's fields, in comparison order
  Uniqueness uniqueness;
};

struct Layout {
  const char* file;    // "SESSION" (the file is SESSION.DAT)
  const char* prefix;  // "SES" (also the table's name)
  std::size_t struct_size;
  std::vector<FieldDesc> fields;
  std::vector<KeyDesc> keys;  // KEY1, KEY2, ... in order
  // The fields of the file's first layout (0: every field). The fields after them were added
  // later, at the end: a file that has only the first ones is brought up to date in place by
  // adding their columns, blank or zero in every record (see first_layout()).
  std::size_t first_fields = 0;

  // Bytes of the fixed-length record as the data model counts them (memo excluded).
  [[nodiscard]] std::size_t record_size() const;
  [[nodiscard]] bool has_memo() const;
  // Column name of entry i (0-based) of field f: "Name" or "Name_<i+1>".
  [[nodiscard]] std::string column(int field, int entry) const;
  [[nodiscard]] int field_index(const char* name) const;  // -1 when unknown
  // Whether fields were added after the first layout, and that layout itself (the same file,
  // prefix and keys over its fields alone).
  [[nodiscard]] bool has_added_fields() const { return first_fields != 0 && first_fields < fields.size(); }
  [[nodiscard]] Layout first_layout() const;
};

// Stored size of one entry of a field.
[[nodiscard]] std::size_t stored_size(const FieldDesc& field);

// Fill values for clearing a buffer: blanks and zeros, or the lowest or highest values of every
// field (for positioning at the start or the end of a key).
enum class Fill : std::uint8_t { Blank, Lowest, Highest };
void clear_record(const Layout& layout, void* record, Fill fill = Fill::Blank);
// Field-by-field equality (memo included): the whole-record compare of the forms.
[[nodiscard]] bool same_record(const Layout& layout, const void* a, const void* b);

}  // namespace koba::store
