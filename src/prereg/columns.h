// The columns of a pre-registration file: the fields a candidate's row may give, the names that
// spreadsheets and web forms give those columns (understood without setup), and the team's own
// names from a names file.
//
// A header cell is compared by its key: its letters and digits in small letters, text in
// parentheses left out ("Last Name", "last_name" and "LAST-NAME (as on your ID)" are all
// "lastname"). The names file (CSVNAMES.TXT in the data folder, or one named to the command)
// holds lines "Header = Field", the field by any of its names ("Apellido = Last Name"); blank
// lines and lines starting with "#" are left out. Its names come before the built-in ones.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koba::prereg {

enum class Field : std::uint8_t {
  LastName, FirstName, MI, Suffix, Call, Class, Address, City, State, Zip,
  DayPhone, NightPhone, BirthDate, Frn, Email, Elements, FeePaid,
};
inline constexpr std::size_t kFieldCount = 17;

// Each field's names: the first is the one the export writes in its header; all are understood.
struct FieldNames {
  Field field;
  std::array<std::string_view, 8> names;
};
inline constexpr std::array<FieldNames, kFieldCount> kFieldNames = {{
    {Field::LastName, {"Last Name", "Surname", "Family Name", "Last"}},
    {Field::FirstName, {"First Name", "Given Name", "First", "Forename"}},
    {Field::MI, {"Middle Initial", "MI", "Middle", "Middle Name", "Initial"}},
    {Field::Suffix, {"Suffix", "Name Suffix", "Jr/Sr"}},
    {Field::Call, {"Call Sign", "Call", "Callsign", "Current Call Sign", "Present Call Sign"}},
    {Field::Class, {"License Class", "Class", "Licence Class", "Class Held", "License Held", "Current Class",
                    "Current License Class"}},
    {Field::Address, {"Address", "Street Address", "Street", "Mailing Address", "Address Line 1"}},
    {Field::City, {"City", "Town"}},
    {Field::State, {"State", "ST", "State/Province"}},
    {Field::Zip, {"ZIP", "Zip Code", "Postal Code", "ZIP+4"}},
    {Field::DayPhone, {"Day Phone", "Phone", "Daytime Phone", "Telephone", "Phone Number", "Mobile", "Cell Phone"}},
    {Field::NightPhone, {"Night Phone", "Evening Phone", "Home Phone"}},
    {Field::BirthDate, {"Date of Birth", "DOB", "Birth Date", "Birthday"}},
    {Field::Frn, {"FRN", "FCC Registration Number", "FCC FRN"}},
    {Field::Email, {"Email", "E-mail", "E-mail Address", "Email Address"}},
    {Field::Elements, {"Elements", "Exam", "Exams", "Elements Wanted", "Exam Elements", "Class Sought", "License Sought"}},
    {Field::FeePaid, {"Fee Paid", "Fee", "Paid", "Amount Paid", "Payment"}},
}};

// The name the export and the report use for the field ("Last Name").
[[nodiscard]] constexpr std::string_view field_label(Field f) { return kFieldNames[static_cast<std::size_t>(f)].names[0]; }

// A header cell's key (see above).
[[nodiscard]] std::string header_key(std::string_view cell);

// The field a key names among the built-in names; nothing when none does.
[[nodiscard]] std::optional<Field> field_named(std::string_view key);

// The team's own names: (key of the header, field).
struct ColumnNames {
  bool ok = true;
  std::string error;  // when not ok: the file's line that names no field
  std::vector<std::pair<std::string, Field>> names;
};
[[nodiscard]] ColumnNames read_column_names(std::string_view text, std::string_view file_name);

// Which field each column of the header gives (nothing: not used), and the header cells not
// used: names that give no field, and columns after the first that give the same field.
struct Columns {
  std::vector<std::optional<Field>> of_column;
  std::vector<std::string> unused;
  [[nodiscard]] bool has(Field f) const;
};
[[nodiscard]] Columns resolve_columns(const std::vector<std::string>& header, const ColumnNames& own);

}  // namespace koba::prereg
