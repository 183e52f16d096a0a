#include "app/data_folder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "store/sqlite_store.h"
#include "support/test_folder.h"

namespace koba::app {
namespace {

using store::FileId;
namespace fs = std::filesystem;

TEST(DataFolder, NewFolderHoldsTheSuppliedRecords) {
  store::TestFolder folder(false);
  const InitResult r = create_data_folder(folder.path(), supplied_folder());
  ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages.front());
  platform::FakeClock clock;
  store::SqliteStore db(folder.path(), clock);
  store::DefaultsRecord def;
  store::ElemStatRecord ele;
  store::VecRecord vec;
  db.bind(FileId::Defaults, def);
  db.bind(FileId::ElemStat, ele);
  db.bind(FileId::VecList, vec);
  for (int i = 0; i < store::kFileCount; ++i) {
    EXPECT_EQ(db.open(static_cast<FileId>(i)), store::Err::None) << store::layout_of(static_cast<FileId>(i)).file;
  }
  std::string words;
  auto& e = db.file(FileId::ElemStat);
  e.set(1);
  while (e.next()) words += std::string(ele.Status.view()) + "|";
  EXPECT_EQ(words, "Credit  |Exempt  |Fail    |Grading |Pass    |Taking  |Wants   |");
  EXPECT_EQ(db.file(FileId::VecList).count(), 14);
  vec.Name = "W5YI VEC";
  ASSERT_TRUE(db.file(FileId::VecList).get(1));
  EXPECT_EQ(vec.Flag.trimmed(), "W");
  ASSERT_EQ(db.file(FileId::Defaults).count(), 1);
  ASSERT_TRUE(db.file(FileId::Defaults).get_recno(1));
  EXPECT_EQ(def.Active, 1);
  EXPECT_EQ(db.file(FileId::Session).count(), 0);
}

TEST(DataFolder, NeverOverwritesAnExistingFile) {
  store::TestFolder folder(false);
  { std::ofstream(folder.file(FileId::Session)) << "precious"; }
  const InitResult r = create_data_folder(folder.path(), supplied_folder());
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("SESSION.DAT"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder.file(FileId::Defaults))) << "nothing is written when anything exists";
  std::ifstream in(folder.file(FileId::Session));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "precious");
}

}  // namespace
}  // namespace koba::app
