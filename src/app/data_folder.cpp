#include "app/data_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/dates.h"
#include "store/sqlite_store.h"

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

}  // namespace

std::string supplied_folder() {
  if (const char* env = std::getenv("KOBA_DATA"); env != nullptr && *env != '\0') return env;
  return KOBA_DATA_DIR;
}

InitResult create_data_folder(const std::string& folder, const std::string& supplied) {
  InitResult r;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    r.messages.push_back(folder + ": " + ec.message());
    return r;
  }
  // Refuse before writing anything when any file already exists.
  std::vector<fs::path> extra;
  for (const auto& entry : fs::directory_iterator(supplied, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "KOBA.HLP" || entry.path().extension() == ".DEV") extra.push_back(entry.path());
  }
  for (int i = 0; i < store::kFileCount; ++i) {
    const std::string path = store::data_file_path(folder, static_cast<FileId>(i));
    if (fs::exists(path)) r.messages.push_back(path + ": already exists, not overwritten");
  }
  for (const auto& p : extra) {
    if (fs::exists(fs::path(folder) / p.filename())) {
      r.messages.push_back((fs::path(folder) / p.filename()).string() + ": already exists, not overwritten");
    }
  }
  if (!r.messages.empty()) return r;

  for (int i = 0; i < store::kFileCount; ++i) {
    if (const store::Err e = store::create_data_file(folder, static_cast<FileId>(i)); e != store::Err::None) {
      r.messages.push_back(store::data_file_path(folder, static_cast<FileId>(i)) + ": " +
                           std::string(store::error_text(e)));
      return r;
    }
  }
  platform::SystemClock clock;
  store::SqliteStore db(folder, clock);
  store::DefaultsRecord def = first_configuration();
  store::ElemStatRecord ele;
  store::VecRecord vec;
  db.bind(FileId::Defaults, def);
  db.bind(FileId::ElemStat, ele);
  db.bind(FileId::VecList, vec);
  for (FileId id : {FileId::Defaults, FileId::ElemStat, FileId::VecList}) {
    if (const store::Err e = db.open(id); e != store::Err::None) {
      r.messages.push_back(std::string(store::layout_of(id).file) + ": " + std::string(store::error_text(e)));
      return r;
    }
  }
  const auto words = data_lines(supplied + "/STATUS.TXT");
  const auto coordinators = data_lines(supplied + "/VECLIST.TXT");
  if (words.empty() || coordinators.empty()) {
    r.messages.push_back(supplied + ": the supplied STATUS.TXT and VECLIST.TXT are missing");
    return r;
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
  if (!written || t.commit() != store::Err::None) {
    r.messages.push_back(folder + ": " + std::string(db.last_error_text()));
    return r;
  }
  for (const auto& p : extra) {
    fs::copy_file(p, fs::path(folder) / p.filename(), fs::copy_options::none, ec);
    if (ec) {
      r.messages.push_back((fs::path(folder) / p.filename()).string() + ": " + ec.message());
      return r;
    }
  }
  r.ok = true;
  return r;
}

}  // namespace koba::app
