// Plain SQLite on a data folder's files, for the benchmarks' plain sides: the files attached to
// one connection (rollback journal, synchronous FULL, as Koba has them), the columns of a
// record as the field descriptors name them, a record bound as Koba binds it (text without
// trailing blanks) and read back the cheapest way (each column once, by the kind the layout
// gives it: no column's type or length asked), and the statements of a candidate save.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "store/open_store.h"
#include "store/records.h"

namespace koba::bench {

// How a transaction over several of the files commits. PerFile: each file on its own (with the
// connection's main database in memory, SQLite commits the attached files one by one, so a crash
// between them keeps a part). Together: all of them or none, as Koba's steps commit (the main
// database is a file, PLAIN.CTL in the folder, holding nothing and not synced, so SQLite commits
// the files through one super-journal).
enum class Commit : std::uint8_t { PerFile, Together };

class PlainFiles {
 public:
  PlainFiles(const std::string& folder, const std::vector<store::FileId>& files, Commit commit = Commit::PerFile) {
    if (commit == Commit::Together) {
      const std::string main = folder + "/PLAIN.CTL";
      std::remove(main.c_str());
      sqlite3_open(main.c_str(), &db_);
      exec("PRAGMA main.journal_mode=TRUNCATE; PRAGMA main.synchronous=OFF;");
    } else {
      sqlite3_open(":memory:", &db_);
    }
    sqlite3_busy_timeout(db_, 10'000);
    for (store::FileId f : files) {
      const char* name = store::layout_of(f).file;
      exec(fmt::format("ATTACH DATABASE '{}' AS \"{}\"; PRAGMA \"{}\".journal_mode=DELETE; PRAGMA \"{}\".synchronous=FULL;",
                       store::data_file_path(folder, f), name, name, name));
    }
  }
  ~PlainFiles() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }
  PlainFiles(const PlainFiles&) = delete;
  PlainFiles& operator=(const PlainFiles&) = delete;

  void exec(const std::string& sql) const {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) fail(sql);
    statements_.push_back(s);
    return s;
  }
  // Steps a write that must change one row.
  void write_one(sqlite3_stmt* s) const {
    if (sqlite3_step(s) != SQLITE_DONE || sqlite3_changes(db_) != 1) fail("a plain write that changed nothing");
    sqlite3_reset(s);
  }
  [[nodiscard]] sqlite3* db() const { return db_; }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    std::fprintf(stderr, "plain SQLite: %s: %s\n", what.c_str(), sqlite3_errmsg(db_));
    std::abort();
  }
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// The table of a file attached by PlainFiles: "VICTIMS"."HAM".
inline std::string table(store::FileId f) {
  return fmt::format("\"{}\".\"{}\"", store::layout_of(f).file, store::layout_of(f).prefix);
}

// Every column of a record, in the layout's order: "SesDate", "SesLetter", ...
inline std::string columns(store::FileId f) {
  const auto& l = store::layout_of(f);
  std::string cols;
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    for (int e = 0; e < l.fields[i].count; ++e) cols += (cols.empty() ? "\"" : ", \"") + l.column(static_cast<int>(i), e) + "\"";
  }
  return cols;
}
inline int column_count(store::FileId f) {
  int n = 0;
  for (const auto& field : store::layout_of(f).fields) n += field.count;
  return n;
}
inline std::string marks(int n) {
  std::string m;
  for (int i = 0; i < n; ++i) m += i ? ", ?" : "?";
  return m;
}

// Binds every column of a record as the store does (text without trailing blanks), from `first`.
inline void bind_record(sqlite3_stmt* s, store::FileId f, const void* record, int first = 1) {
  const auto* base = static_cast<const unsigned char*>(record);
  int idx = first;
  for (const auto& field : store::layout_of(f).fields) {
    for (int e = 0; e < field.count; ++e) {
      const unsigned char* at = base + field.offset;
      switch (field.kind) {
        case store::FieldKind::Text:
        case store::FieldKind::Memo: {
          const std::string_view text = store::TextEntry::text(at + store::TextEntry::size(field.width) * e);
          sqlite3_bind_text(s, idx++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          break;
        }
        case store::FieldKind::Real: {
          double v;
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          sqlite3_bind_double(s, idx++, v);
          break;
        }
        case store::FieldKind::Byte: sqlite3_bind_int(s, idx++, at[e]); break;
        case store::FieldKind::Short: {
          std::int16_t v;
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          sqlite3_bind_int(s, idx++, v);
          break;
        }
        case store::FieldKind::Long: {
          std::int32_t v;
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          sqlite3_bind_int(s, idx++, v);
          break;
        }
        case store::FieldKind::Phone: {
          std::int64_t v;
          std::memcpy(&v, at + sizeof v * e, sizeof v);
          sqlite3_bind_int64(s, idx++, v);
          break;
        }
      }
    }
  }
}

// Reads every column of the row from `first` on, each once by its kind.
inline void read_record(sqlite3_stmt* s, store::FileId f, int first = 0) {
  int idx = first;
  for (const auto& field : store::layout_of(f).fields) {
    for (int e = 0; e < field.count; ++e, ++idx) {
      switch (field.kind) {
        case store::FieldKind::Text:
        case store::FieldKind::Memo: benchmark::DoNotOptimize(sqlite3_column_text(s, idx)); break;
        case store::FieldKind::Real: benchmark::DoNotOptimize(sqlite3_column_double(s, idx)); break;
        default: benchmark::DoNotOptimize(sqlite3_column_int64(s, idx));
      }
    }
  }
}

// The statements a candidate's save needs: the candidate read again (the save compares it with
// the form's copy) and written whole, the session record read and written with its counters, in
// one transaction that commits both files together.
class PlainSave {
 public:
  // `also`: further files to attach, for the caller's own statements.
  PlainSave(const std::string& folder, store::Long session, std::vector<store::FileId> also = {})
      : files_(folder, with_candidates(std::move(also)), Commit::Together), session_(session) {
    using store::FileId;
    get_candidate_ = files_.prepare("SELECT " + columns(FileId::Victims) + " FROM " + table(FileId::Victims) + " WHERE recno = ?");
    put_candidate_ = files_.prepare("UPDATE " + table(FileId::Victims) + " SET (" + columns(FileId::Victims) + ") = (" +
                                    marks(column_count(FileId::Victims)) + ") WHERE recno = ?");
    get_session_ = files_.prepare("SELECT recno, " + columns(FileId::Session) + " FROM " + table(FileId::Session) +
                                  " WHERE \"Date\" = ? AND \"Letter\" = 'A' ORDER BY recno LIMIT 1");
    put_session_ = files_.prepare("UPDATE " + table(FileId::Session) + " SET (" + columns(FileId::Session) + ") = (" +
                                  marks(column_count(FileId::Session)) + ") WHERE recno = ?");
  }
  // Saves `candidate` as record `recno`; the session's counters are written with it.
  void save(sqlite3_int64 recno, const store::CandidateRecord& candidate) {
    using store::FileId;
    files_.exec("BEGIN IMMEDIATE");
    sqlite3_bind_int64(get_candidate_, 1, recno);
    if (sqlite3_step(get_candidate_) == SQLITE_ROW) read_record(get_candidate_, FileId::Victims);
    sqlite3_reset(get_candidate_);
    bind_record(put_candidate_, FileId::Victims, &candidate);
    sqlite3_bind_int64(put_candidate_, column_count(FileId::Victims) + 1, recno);
    files_.write_one(put_candidate_);
    counters();
    files_.exec("COMMIT");
  }
  // Inside a transaction: the session record read and written with a counter moved.
  void counters() {
    using store::FileId;
    sqlite3_bind_int(get_session_, 1, session_);
    sqlite3_int64 recno = 0;
    if (sqlite3_step(get_session_) == SQLITE_ROW) {
      recno = sqlite3_column_int64(get_session_, 0);
      read_record(get_session_, FileId::Session, 1);
    }
    sqlite3_reset(get_session_);
    session_record_.Date = session_;
    session_record_.Letter = "A";
    ++session_record_.ElPassed[4];
    bind_record(put_session_, FileId::Session, &session_record_);
    sqlite3_bind_int64(put_session_, column_count(FileId::Session) + 1, recno);
    files_.write_one(put_session_);
  }
  PlainFiles& files() { return files_; }

 private:
  static std::vector<store::FileId> with_candidates(std::vector<store::FileId> files) {
    files.insert(files.begin(), {store::FileId::Victims, store::FileId::Session});
    return files;
  }
  PlainFiles files_;
  store::Long session_;
  store::SessionRecord session_record_;
  sqlite3_stmt *get_candidate_, *put_candidate_, *get_session_, *put_session_;
};

}  // namespace koba::bench
