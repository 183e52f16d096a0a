#include "app/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "platform/clock.h"
#include "platform/dates.h"
#include "platform/file_mode.h"
#include "platform/formats.h"
#include "platform/program_files.h"
#include "store/open_store.h"

namespace koba::app {

namespace fs = std::filesystem;
using store::FileId;

namespace {

std::vector<std::string> data_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '!') continue;
    lines.push_back(line);
  }
  return lines;
}

// The configuration a new data folder starts with.
store::DefaultsRecord first_configuration() {
  store::DefaultsRecord d;
  d.Config = "Default";
  d.Active = 1;
  d.SeqMax = 0;
  d.CtlCsce = "PLAIN";
  d.CtlReport = "PLAIN";
  d.Ctl610 = "PLAIN";
  d.PortCsce = "CSCE.TXT";
  d.PortReport = "REPORTS.TXT";
  d.Port610 = "FCC610.TXT";
  d.UseLastVEs = "Y";
  d.FillFromCall = "Y";
  d.FillFromName = "Y";
  d.FillFromCity = "Y";
  d.FillFromZip = "Y";
  d.AddNewCities = "Y";
  d.RequireAddress = "Y";
  d.PrintEnabled = "Y";
  d.AutoPrintCsce = "N";
  d.AutoPrint610 = "N";
  d.CloseSlotsPast = "Y";
  d.Vec = "ARRL VEC";
  d.CallDistrict = "01";
  d.Fee = 15.00;
  d.Retained = 7.50;
  d.SlotMax = 10;
  d.SlotInterval = platform::time_from_hms(0, 45);
  d.BackupInterval = 0;
  return d;
}

std::string text(store::Err e) { return std::string(store::error_text(e)); }

// A database's refusal to make the data set: the server's own words where it gave them (tables
// there already, a schema this login may not create in), else the store's text.
std::string refusal(store::Err e, const std::string& words) { return words.empty() ? text(e) : words; }

// The supplied help and printer control files that go into a new folder.
std::vector<fs::path> supplied_extras(const std::string& supplied) {
  std::vector<fs::path> extra;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(supplied, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "KOBA.HLP" || entry.path().extension() == ".DEV") extra.push_back(entry.path());
  }
  return extra;
}

// Names every file of `names` that exists in folder already.
void refuse_existing(const std::string& folder, const std::vector<std::string>& names, InitResult& r) {
  for (const auto& n : names) {
    const std::string path = (fs::path(folder) / n).string();
    if (fs::exists(path)) r.messages.push_back(path + ": already exists, not overwritten");
  }
}

// The copies get the umask's permissions, not those of the supplied files (root's where installed).
void copy_extras(const std::string& folder, const std::vector<fs::path>& extra, InitResult& r) {
  std::error_code ec;
  const auto mode = static_cast<fs::perms>(platform::new_file_mode());
  for (const auto& p : extra) {
    const fs::path copy = fs::path(folder) / p.filename();
    if (fs::copy_file(p, copy, fs::copy_options::none, ec)) fs::permissions(copy, mode, fs::perm_options::replace, ec);
    if (ec) {
      r.messages.push_back((fs::path(folder) / p.filename()).string() + ": " + ec.message());
      return;
    }
  }
}

// Fills the supplied records into a new data set, in one transaction.
void fill_supplied(store::Store& db, const std::string& where, const std::string& supplied, InitResult& r) {
  store::DefaultsRecord def = first_configuration();
  store::ElemStatRecord ele;
  store::VecRecord vec;
  db.bind(FileId::Defaults, def);
  db.bind(FileId::ElemStat, ele);
  db.bind(FileId::VecList, vec);
  for (FileId id : {FileId::Defaults, FileId::ElemStat, FileId::VecList}) {
    if (const store::Err e = db.open(id); e != store::Err::None) {
      r.messages.push_back(std::string(store::layout_of(id).file) + ": " + text(e));
      return;
    }
  }
  const auto words = data_lines(supplied + "/STATUS.TXT");
  const auto coordinators = data_lines(supplied + "/VECLIST.TXT");
  if (words.empty() || coordinators.empty()) {
    r.messages.push_back(supplied + ": the supplied STATUS.TXT and VECLIST.TXT are missing");
    return;
  }
  store::Transaction t(db);
  bool written = t.ok() && db.file(FileId::Defaults).add();
  for (const auto& w : words) {
    ele.Status = w;
    written = written && db.file(FileId::ElemStat).add();
  }
  for (const auto& line : coordinators) {
    if (line.size() < 3) continue;
    vec.Flag = line.substr(0, 1);
    vec.Name = line.substr(2);
    written = written && db.file(FileId::VecList).add();
  }
  if (!written || t.commit() != store::Err::None) r.messages.push_back(where + ": " + std::string(db.last_error_text()));
}

std::vector<std::string> data_file_names() {
  std::vector<std::string> names;
  for (int i = 0; i < store::kFileCount; ++i) names.push_back(std::string(store::layout_of(static_cast<FileId>(i)).file) + ".DAT");
  return names;
}

// What making a data set made in a folder besides the nine files (the folder itself and those
// above it that were missing, the copies of the supplied files, the settings), so that a step that
// fails takes it away again and leaves the folder as it was, or no folder where there was none.
class Made {
 public:
  // Makes the folder and the folders above it that are missing, noting each one made.
  std::error_code folder(const fs::path& path) {
    std::error_code ec;
    std::vector<fs::path> missing;
    for (fs::path at = fs::absolute(path, ec); !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
      missing.push_back(at);
      if (at == at.parent_path()) break;
    }
    fs::create_directories(path, ec);
    if (!ec) folders_.insert(folders_.end(), missing.begin(), missing.end());
    return ec;
  }
  // Notes a file about to be made, unless it is there already.
  void file(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) files_.push_back(path);
  }
  // Removes every file noted, then the folders made, innermost first (each only when empty).
  void undo() const {
    std::error_code ec;
    for (const fs::path& f : files_) fs::remove(f, ec);
    for (const fs::path& d : folders_) fs::remove(d, ec);
  }

 private:
  std::vector<fs::path> folders_, files_;
};

// Why the supplied folder cannot fill a new data set; empty when it can. Asked before anything
// is made, so that an init that cannot succeed leaves nothing behind.
std::string supplied_unusable(const std::string& supplied) {
  for (const char* name : {"STATUS.TXT", "VECLIST.TXT"}) {
    if (data_lines(supplied + "/" + name).empty()) {
      return supplied + ": the supplied STATUS.TXT and VECLIST.TXT are missing (set KOBA_DATA to the folder that holds them)";
    }
  }
  return {};
}

}  // namespace

std::string supplied_folder() { return platform::supplied_folder(platform::program_folder(), std::getenv("KOBA_DATA")); }

namespace {
// Makes the folder and refuses, before anything is written, when the supplied folder cannot fill
// the data set or any of the files the folder is to get (`names` and the supplied folder's extra
// files) exists already. Returns the extra files; r carries the refusal; `made` notes the folder
// and the extra files (and KOBA.CFG, when named) to be made.
std::vector<fs::path> ready_folder(const std::string& folder, const std::string& supplied,
                                   std::vector<std::string> names, InitResult& r, Made& made) {
  if (const std::string why = supplied_unusable(supplied); !why.empty()) {
    r.messages.push_back(why);
    return {};
  }
  if (const std::error_code ec = made.folder(folder)) {
    r.messages.push_back(folder + ": " + ec.message());
    return {};
  }
  std::vector<fs::path> extra = supplied_extras(supplied);
  for (const auto& p : extra) names.push_back(p.filename().string());
  refuse_existing(folder, names, r);
  if (!r.messages.empty()) {
    made.undo();
    return extra;
  }
  for (const auto& p : extra) made.file(fs::path(folder) / p.filename());
  made.file(fs::path(folder) / store::kSettingsFileName);
  return extra;
}
}  // namespace

InitResult create_data_folder(const std::string& folder, const std::string& supplied) {
  InitResult r;
  Made made;
  const std::vector<fs::path> extra = ready_folder(folder, supplied, data_file_names(), r, made);
  if (!r.messages.empty()) return r;
  const bool control_existed = fs::exists(fs::path(folder) / store::kControlFileName);
  // Whatever fails from here takes away all that was made.
  auto failed = [&] {
    store::remove_data_set(folder, {}, control_existed ? store::ControlFile::Keep : store::ControlFile::Remove);
    made.undo();
    return r;
  };
  if (std::string why; store::create_data_set(folder, {}, &why) != store::Err::None) {
    r.messages.push_back(why);
    return failed();
  }
  {
    platform::SystemClock clock;
    fill_supplied(*store::open_store(folder, clock), folder, supplied, r);
  }
  if (!r.messages.empty()) return failed();
  copy_extras(folder, extra, r);
  if (!r.messages.empty()) return failed();
  r.ok = true;
  return r;
}

InitResult create_database_data_set(const std::string& folder, const std::string& supplied, const std::string& database) {
  InitResult r;
  Made made;
  const std::vector<fs::path> extra = ready_folder(folder, supplied, {store::kSettingsFileName}, r, made);
  if (!r.messages.empty()) return r;
  const std::string shown = store::without_password(database);
  store::StoreOptions options;
  options.backend = store::Backend::Postgres;
  options.database = database;
  bool tables_made = false;
  // Whatever fails from here takes away all that was made: the tables too.
  auto failed = [&] {
    if (tables_made) store::remove_data_set(folder, options, store::ControlFile::Keep);
    made.undo();
    return r;
  };
  std::string why;
  const int existing = store::count_data_set_files(folder, options, &why);
  if (existing < 0) {
    r.messages.push_back(shown + ": " + text(store::Err::CannotConnect) + " (" + why + ")");
    return failed();
  }
  if (existing == store::kFileCount) {
    // Another station of the team made the data set: this folder works on it too.
    r.notes.push_back(shown + " holds a data set already: this folder works on it, nothing in it was changed");
  } else {
    if (const store::Err e = store::create_data_set(folder, options, &why); e != store::Err::None) {
      r.messages.push_back(shown + ": " + refusal(e, why));
      return failed();
    }
    tables_made = existing == 0;
    platform::SystemClock clock;
    {
      const std::unique_ptr<store::Store> db = store::open_store(folder, clock, options);
      if (db->error() != store::Err::None) {
        r.messages.push_back(shown + ": " + text(db->error()) + " (" + db->connection_message() + ")");
      } else {
        fill_supplied(*db, shown, supplied, r);
      }
    }
  }
  if (!r.messages.empty()) return failed();
  copy_extras(folder, extra, r);
  if (!r.messages.empty()) return failed();
  std::ofstream cfg(fs::path(folder) / store::kSettingsFileName);
  cfg << "# The data set of this folder is in this database (see README, \"A team server\").\n"
      << "database=" << shown << "\n";
  if (!cfg.flush()) {
    r.messages.push_back((fs::path(folder) / store::kSettingsFileName).string() + ": cannot be written");
    cfg.close();
    return failed();
  }
  if (shown != database) {
    r.notes.push_back("the password was not written to " + std::string(store::kSettingsFileName) +
                      "; put it in ~/.pgpass (or the file PGPASSFILE names)");
  }
  r.ok = r.messages.empty();
  return r;
}

namespace {

// One end of a copy: a folder's own files, or a database.
struct End {
  std::string where;  // as given
  std::string shown;  // without a password
  bool database = false;
  std::string folder;  // the folder (a database's store keeps nothing in it)
  std::unique_ptr<store::Store> db;
  // A folder destination: what was there before the copy (anything else it made goes again).
  bool folder_existed = true;
  bool control_existed = true;
};

// What went wrong at one end, with the server's own words when no connection could be made.
std::string failure_at(const End& e) {
  std::string m = e.shown + ": " + text(e.db->error());
  if (std::string words = e.db->connection_message(); !words.empty()) {
    while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
    m += " (" + words + ")";
  }
  return m;
}

store::StoreOptions options_of(const End& e) {
  store::StoreOptions o;
  if (e.database) {
    o.backend = store::Backend::Postgres;
    o.database = e.where;
  }
  return o;
}

// One buffer per file, bound to both stores, so that a record read from the source is the
// record added to the destination.
struct Buffers {
  store::DefaultsRecord DEF;
  store::ElemStatRecord ELE;
  store::VecRecord VEC;
  store::LocationRecord LOC;
  store::SessionRecord SES;
  store::CandidateRecord HAM, VIC;
  store::AttendRecord ATT;
  store::ExaminerRecord VES;
  void bind(store::Store& db) {
    db.bind(FileId::Defaults, DEF);
    db.bind(FileId::ElemStat, ELE);
    db.bind(FileId::VecList, VEC);
    db.bind(FileId::Location, LOC);
    db.bind(FileId::Session, SES);
    db.bind(FileId::Victims, HAM);
    db.bind(FileId::Victimg, VIC);
    db.bind(FileId::AttVe, ATT);
    db.bind(FileId::VeInfo, VES);
  }
};

// Removes the destination's files or tables that the copy made.
void undo_destination(const End& to) {
  store::remove_data_set(to.folder, options_of(to), to.control_existed ? store::ControlFile::Keep : store::ControlFile::Remove);
  std::error_code ec;
  if (!to.database && !to.folder_existed) fs::remove(to.folder, ec);  // only when empty again
}

// Copies every record, the whole destination in one transaction: all of it or nothing. Returns
// what went wrong ("" when nothing did); values of the source that do not fit their fields are
// each told in `misfits`, and then nothing is copied.
std::string copy_records(End& from, End& to, long* copied, std::vector<std::string>* misfits,
                         platform::Progress* progress) {
  store::Transaction t(*to.db);
  if (!t.ok()) return to.shown + ": " + std::string(to.db->last_error_text());
  if (progress != nullptr) {
    long total = 0;
    for (int i = 0; i < store::kFileCount; ++i) total += from.db->file(static_cast<FileId>(i)).count();
    progress->start("Copying the data set", total, "records");
  }
  for (int i = 0; i < store::kFileCount; ++i) {
    const auto id = static_cast<FileId>(i);
    const std::string name = store::layout_of(id).file;
    store::RecordFile& src = from.db->file(id);
    store::RecordFile& dst = to.db->file(id);
    if (progress != nullptr) progress->doing("Copying " + name + ".DAT");
    src.set_physical();
    long n = 0;
    while (src.next()) {
      // A value the record cannot hold (a table changed by hand) is never cut without a word:
      // each is named, and nothing is copied.
      for (const store::Misfit& m : src.misfits()) {
        misfits->push_back(fmt::format("{}: {} record {}: {} \"{}\" {}", from.shown, name, src.recno(), m.field,
                                       m.stored, m.why));
      }
      if (!misfits->empty()) continue;
      if (!dst.add_as(src.recno())) return to.shown + ": " + name + ": " + text(dst.error());
      ++n;
      if (progress != nullptr) progress->advance();
    }
    if (src.error() != store::Err::NotAvailable) return from.shown + ": " + name + ": " + text(src.error());
    if (!misfits->empty()) continue;
    if (n != src.count()) return from.shown + ": " + name + ": changed while it was copied";
    *copied += n;
  }
  if (!misfits->empty()) {
    return fmt::format("{}: {} value(s) do not fit their fields (above); nothing was copied", from.shown, misfits->size());
  }
  if (const store::Err e = t.commit(); e != store::Err::None) return to.shown + ": " + text(e);
  return {};
}

}  // namespace

InitResult copy_data_set(const std::string& from_where, const std::string& to_where, platform::Progress* progress) {
  InitResult r;
  platform::SystemClock clock;
  End from{from_where, store::without_password(from_where), store::names_database(from_where), from_where, nullptr};
  End to{to_where, store::without_password(to_where), store::names_database(to_where), to_where, nullptr};
  // A database's store is given the current folder, which it does not use for the data.
  std::error_code ec;
  if (from.database) from.folder = ".";
  if (to.database) to.folder = ".";

  // A source folder without a single data file (a station's folder whose data set is in a
  // database) is refused before anything is made in it.
  if (!from.database) {
    if (store::count_data_set_files(from.folder, options_of(from), nullptr) == 0) {
      std::string why = from.shown + ": holds none of the nine files";
      if (const store::BackendChoice c = store::choose_backend(from.folder); c.options.backend == store::Backend::Postgres) {
        why += "; its data set is in " + store::without_password(c.options.database) + " (" + c.where + ")";
      }
      r.messages.push_back(why);
      return r;
    }
  }

  // The destination: made empty, refused when it holds any of the nine files.
  if (to.database) {
    std::string why;
    if (const store::Err e = store::create_data_set(to.folder, options_of(to), &why); e != store::Err::None) {
      r.messages.push_back(to.shown + ": " + refusal(e, why));
      return r;
    }
  } else {
    to.folder_existed = fs::exists(to.folder, ec);
    to.control_existed = fs::exists(fs::path(to.folder) / store::kControlFileName, ec);
    fs::create_directories(to.folder, ec);
    refuse_existing(to.folder, data_file_names(), r);
    if (!r.messages.empty()) return r;
    if (std::string why; store::create_data_set(to.folder, options_of(to), &why) != store::Err::None) {
      r.messages.push_back(why);
      undo_destination(to);
      return r;
    }
  }
  auto fail = [&](std::string message) {
    r.messages.push_back(std::move(message));
    from.db.reset();
    to.db.reset();
    undo_destination(to);
    return r;
  };
  from.db = store::open_store(from.folder, clock, options_of(from));
  to.db = store::open_store(to.folder, clock, options_of(to));
  for (End* e : {&from, &to}) {
    if (e->db->error() != store::Err::None) return fail(failure_at(*e));
  }
  // A station running on the source would go on changing what has been copied already.
  const store::OtherStations running = from.db->other_stations();
  if (running.error != store::Err::None) return fail(from.shown + ": " + text(running.error));
  if (!running.stations.empty()) {
    return fail(from.shown + ": " + std::to_string(running.stations.size()) +
                " station(s) running on it; end them before copying");
  }
  Buffers buffers;
  buffers.bind(*from.db);
  buffers.bind(*to.db);
  for (int i = 0; i < store::kFileCount; ++i) {
    const auto id = static_cast<FileId>(i);
    const std::string name = store::layout_of(id).file;
    for (End* e : {&from, &to}) {
      if (const store::Err err = e->db->open(id); err != store::Err::None) return fail(e->shown + ": " + name + ": " + text(err));
    }
    // Under the source's file lock no station starting meanwhile writes the file.
    if (!from.db->file(id).lock(store::Wait::No)) return fail(from.shown + ": " + name + ": " + text(from.db->file(id).error()));
  }
  long copied = 0;
  std::vector<std::string> misfits;
  if (std::string m = copy_records(from, to, &copied, &misfits, progress); !m.empty()) {
    r.messages.insert(r.messages.end(), misfits.begin(), misfits.end());
    return fail(m);
  }
  for (int i = 0; i < store::kFileCount; ++i) from.db->file(static_cast<FileId>(i)).unlock();
  r.notes.push_back(platform::format_count(copied) + " records copied from " + from.shown + " to " + to.shown);
  if (to.database) {
    r.notes.push_back("to work on it, put database=" + to.shown + " in a data folder's " + store::kSettingsFileName +
                      " (or set " + store::kDatabaseVariable + ")");
  } else if (store::choose_backend(to.folder).options.backend == store::Backend::Postgres) {
    r.notes.push_back(std::string(store::kSettingsFileName) + " (or " + store::kDatabaseVariable + ") still names a database: "
                      "take its database= line out to work on the files in " + to.folder);
  }
  r.ok = true;
  return r;
}

}  // namespace koba::app
