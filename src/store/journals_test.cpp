// The journals of a step cut off at the folder's old path, as the folder is opened elsewhere.
#include "store/journals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "store/open_store.h"
#include "support/test_folder.h"

namespace koba::store {
namespace {

namespace fs = std::filesystem;

const std::string kMagic = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";

void put_big_endian(std::string* b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A hot journal as SQLite writes it: its header, one page, then the record naming `super`.
std::string journal_naming(const std::string& super) {
  std::string b = kMagic + std::string(20, '\1') + std::string(4, '\0') + std::string(512, 'p');
  put_big_endian(&b, 0x40000000 / 4096 + 1);
  b += super;
  put_big_endian(&b, static_cast<std::uint32_t>(super.size()));
  std::uint32_t sum = 0;
  for (char c : super) sum += static_cast<std::uint32_t>(static_cast<int>(c));
  put_big_endian(&b, sum);
  return b + kMagic;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(MovedJournals, RepointedWhereTheSuperJournalCameAlongAndLeftAloneOtherwise) {
  // Its old place: the path of a folder that is gone, with a name only UTF-8 spells.
  const std::string old_folder = "/nowhere/Muñoz-Łukasz";
  const std::string super_name = "KOBA.CTL-mj1A2B3C4D";
  const std::string old_super = old_folder + "/" + super_name;
  struct Case {
    const char* what;
    bool super_here;
    std::string super_list;  // what the super-journal here lists
    Err error;
    int repointed;
  };
  const Case cases[] = {
      {"the step was cut off before its commit", true,
       old_folder + "/VICTIMG.DAT-journal" + '\0' + old_folder + "/VICTIMS.DAT-journal" + '\0', Err::None, 2},
      {"the step had committed: its super-journal is gone", false, "", Err::None, 0},
      {"a super-journal that lists nothing", true, "", Err::MovedMidStep, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    const fs::path here = fs::canonical(folder.path());
    const std::string journal = journal_naming(old_super);
    for (const char* f : {"VICTIMG.DAT-journal", "VICTIMS.DAT-journal"}) write(here / f, journal);
    if (c.super_here) write(here / super_name, c.super_list);

    const JournalRepair r = repoint_moved_journals(folder.path());
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.repointed, c.repointed);
    if (c.error != Err::None) {
      // Refused: the old place named, and nothing changed.
      EXPECT_NE(r.message.find("back at " + old_folder), std::string::npos) << r.message;
      EXPECT_EQ(read(here / "VICTIMG.DAT-journal"), journal);
      platform::FakeClock clock;
      const auto db = open_store(folder.path(), clock);
      EXPECT_EQ(db->error(), Err::MovedMidStep);
      EXPECT_EQ(db->moved_from(), old_folder);
      EXPECT_FALSE(fs::exists(here / kControlFileName));
      continue;
    }
    const std::string local_super = (here / super_name).string();
    const std::string expected = c.repointed > 0 ? journal_naming(local_super) : journal;
    EXPECT_EQ(read(here / "VICTIMG.DAT-journal"), expected);
    EXPECT_EQ(read(here / "VICTIMS.DAT-journal"), expected);
    if (c.repointed > 0) {
      EXPECT_EQ(read(local_super), (here / "VICTIMG.DAT-journal").string() + '\0' +
                                       (here / "VICTIMS.DAT-journal").string() + '\0');
    }
    // A second look finds nothing more to do.
    EXPECT_EQ(repoint_moved_journals(folder.path()).repointed, 0);
  }
}

TEST(LeftoverJournals, RemovedAtStartUpOnlyWhenNoStationRunsAndNothingNeedsThem) {
  for (const bool another_station : {false, true}) {
    SCOPED_TRACE(another_station ? "another station runs" : "alone");
    TestFolder folder;
    const fs::path here = fs::canonical(folder.path());
    platform::FakeClock clock;
    std::unique_ptr<Store> first;
    if (another_station) first = open_store(folder.path(), clock);
    const std::string needed_super = "KOBA.CTL-mj00000001";
    // Needed: a hot journal and the super-journal it names.
    const std::string hot = journal_naming((here / needed_super).string());
    write(here / "VICTIMG.DAT-journal", hot);
    write(here / needed_super, (here / "VICTIMG.DAT-journal").string() + '\0');
    // Left by killed stations: a journal cut off before its first sync, an empty one, a
    // super-journal no journal names, a repointing's scratch file.
    const char* leftovers[] = {"VICTIMS.DAT-journal", "SESSION.DAT-journal", "KOBA.CTL-mj00000002",
                               "ATTVE.DAT-journal.TMP"};
    write(here / leftovers[0], std::string(4612, '\0'));
    write(here / leftovers[1], "");
    write(here / leftovers[2], (here / "VICTIMS.DAT-journal").string() + '\0');
    write(here / leftovers[3], hot);

    const auto db = open_store(folder.path(), clock);
    ASSERT_EQ(db->error(), Err::None);
    for (const char* f : leftovers) EXPECT_EQ(fs::exists(here / f), another_station) << f;
    EXPECT_EQ(read(here / "VICTIMG.DAT-journal"), hot);
    EXPECT_TRUE(fs::exists(here / needed_super));
  }
}

}  // namespace
}  // namespace koba::store
