/*
 * Checks how header cells become fields: the key of a cell, the built-in names, the team's names
 * read from text, and the README's list. Keys are tested first, as the lookups after them rest on
 * header_key(). The last test reads README.md from the folder above the supplied one, so it needs
 * that file on disk.
 */
#include "prereg/columns.h"

#include <gtest/gtest.h>

#include "app/data_folder.h"
#include "support/file_text.h"

namespace koba::prereg {
namespace {

TEST(Columns, HeaderCellsAreComparedByTheirLettersAndDigits) {
  const struct {
    const char* cell;
    const char* key;
  } cases[] = {{"Last Name", "lastname"}, {"last_name", "lastname"},         {"LAST-NAME", "lastname"},
               {" E-mail Address ", "emailaddress"}, {"Date of Birth (mm/dd/yyyy)", "dateofbirth"},
               {"ZIP+4", "zip4"},       {"Call Sign*", "callsign"},          {"Ñame", "ame"}};
  for (const auto& c : cases) EXPECT_EQ(header_key(c.cell), c.key) << c.cell;
}

TEST(Columns, TheNamesOfSpreadsheetsAndWebFormsAreUnderstoodInAnyCaseAndOrder) {
  const struct {
    const char* cell;
    Field field;
  } cases[] = {
      {"Last Name", Field::LastName}, {"last_name", Field::LastName}, {"Surname", Field::LastName},
      {"Call", Field::Call},          {"Call Sign", Field::Call},     {"Callsign", Field::Call},
      {"ZIP", Field::Zip},            {"Zip Code", Field::Zip},       {"Day Phone", Field::DayPhone},
      {"Phone", Field::DayPhone},     {"Date of Birth", Field::BirthDate}, {"DOB", Field::BirthDate},
      {"Elements", Field::Elements},  {"Exam", Field::Elements},      {"FRN", Field::Frn},
      {"Email", Field::Email},        {"E-mail Address", Field::Email}, {"FIRST NAME", Field::FirstName},
  };
  // field_named() takes a key, not a cell: "Last Name" passed as it stands would match nothing.
  for (const auto& c : cases) EXPECT_EQ(field_named(header_key(c.cell)), c.field) << c.cell;
  EXPECT_EQ(field_named(header_key("Timestamp")), std::nullopt);

  // A column that repeats a field already given is not used, nor one that names none.
  const Columns cols = resolve_columns({"Email Address", "Timestamp", "surname", "E-mail", ""}, {});
  // Stops the test here if the count is wrong, as the lines below index the vector.
  ASSERT_EQ(cols.of_column.size(), 5u);
  EXPECT_EQ(cols.of_column[0], Field::Email);
  EXPECT_EQ(cols.of_column[1], std::nullopt);
  EXPECT_EQ(cols.of_column[2], Field::LastName);
  // "E-mail" has the key "email", a name of the field that the first column already gives.
  EXPECT_EQ(cols.of_column[3], std::nullopt);
  // The blank fifth cell gives no field either, but is not listed.
  EXPECT_EQ(cols.unused, (std::vector<std::string>{"Timestamp", "E-mail"}));
}

TEST(Columns, TheTeamsNamesComeFirst) {
  const ColumnNames own = read_column_names("# ours\r\nPhone = Night Phone\r\n  Apellido=last name  \r\n", "CSVNAMES.TXT");
  ASSERT_TRUE(own.ok) << own.error;
  const Columns cols = resolve_columns({"Apellido", "Phone", "Day Phone"}, own);
  EXPECT_EQ(cols.of_column[0], Field::LastName);
  // "Phone" is a built-in name of the day phone. The team's line moves it to the night phone,
  // which leaves the day phone free for the third column.
  EXPECT_EQ(cols.of_column[1], Field::NightPhone);
  EXPECT_EQ(cols.of_column[2], Field::DayPhone);
  // In turn: no "=", no header before it, and a field that does not exist.
  for (const char* bad : {"Apellido", "= Last Name", "Apellido = Apodo"}) {
    const ColumnNames n = read_column_names(std::string("Nombre = First Name\n") + bad + "\n", "CSVNAMES.TXT");
    EXPECT_FALSE(n.ok) << bad;
    EXPECT_EQ(n.error.substr(0, 20), "CSVNAMES.TXT line 2:") << bad;
  }
}

// The README lists every name understood, so that a team knows what to call its columns.
TEST(Columns, TheReadmeListsEveryName) {
  const std::string readme = file_bytes(app::supplied_folder() + "/../README.md");
  ASSERT_FALSE(readme.empty());
  for (const FieldNames& f : kFieldNames) {
    for (const std::string_view name : f.names) {
      if (!name.empty()) {
        // Searched with its quotes, so that "Call" is not found merely inside "Call Sign".
        EXPECT_NE(readme.find("\"" + std::string(name) + "\""), std::string::npos) << name;
      }
    }
  }
  EXPECT_NE(readme.find("data/prereg-sample.csv"), std::string::npos);
}

}  // namespace
}  // namespace koba::prereg
