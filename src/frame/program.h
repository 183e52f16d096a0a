// Program: all program-wide state of one station in one object. The record buffers of the nine
// files and the program-wide variables keep the system's names (SES, HAM, gSesDate, gMessage ...).
// The outside world (clock, terminal, command runner, data folder) is injected, so that tests
// run two stations side by side on one folder with a fake clock and virtual terminals.
#pragma once
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/command.h"
#include "platform/event_log.h"
#include "print/output.h"
#include "screen/console.h"
#include "store/records.h"
#include "store/open_store.h"

namespace koba::frame {

using store::Long;
using store::Short;
using store::Str;

// Thrown by the stop box when the operator chooses to quit; only the program entry catches it,
// so that every window, transaction and the store's connection close on the way out.
struct ProgramExit {};

// A broken invariant: the program was about to wait for a key while a write transaction was
// open (or a record held), which would freeze every other station. The open transaction is
// rolled back as the exception unwinds; the program entry ends the program with the reason.
struct KeyWaitInsideWrite : std::logic_error {
  KeyWaitInsideWrite() : std::logic_error("a key was waited for inside a write") {}
};

// What a form, or the update procedure a list runs, is asked to do with its record. It is handed
// to them and they say how they ended (frame/form.h: Ended); no program-wide variable carries it.
enum class Action : std::int16_t {
  Done = 0,  // nothing to do with a record
  Add = 1,
  Change = 2,
  Delete = 3,
};

struct Environment {
  platform::Clock& clock;
  screen::Terminal& terminal;
  platform::CommandRunner& runner;
  std::string folder;    // the data folder
  std::string kobasort;  // the sort program to run
  // Free memory in bytes for the status line (the machine's available memory by default).
  std::function<long long()> free_memory;
  // The backend and how it is opened (tests inject faults through it).
  store::StoreOptions store_options = {};
};

class Program {
 public:
  explicit Program(Environment env);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // ---- the outside world ----
  platform::Clock& clock;
  platform::CommandRunner& runner;
  const std::string folder;
  const std::string kobasort;
  std::function<long long()> free_memory;
  screen::Console console;
  [[nodiscard]] screen::Screen& screen() { return console.screen(); }
  screen::Key read_key() { return console.read_key(); }
  [[nodiscard]] screen::Key last_key() const { return console.last_key(); }
  void beep() { console.beep(); }
  // Today and the time of day as the program keeps them: the machine's clock moved by the
  // offset that " Set date/time " leaves when the machine's clock may not be set.
  [[nodiscard]] Long today() const { return platform::today(program_clock); }
  [[nodiscard]] Long time_of_day() const { return platform::time_of_day(program_clock); }

  // The clock behind today() and time_of_day(): the injected clock plus clock_offset_ms.
  class OffsetClock final : public platform::Clock {
   public:
    OffsetClock(platform::Clock& base, std::int64_t& offset) : base_(base), offset_(offset) {}
    [[nodiscard]] std::int64_t now_ms() const override { return base_.now_ms() + offset_; }
    [[nodiscard]] std::int64_t local_ms() const override { return base_.local_ms() + offset_; }
    void sleep_ms(std::int64_t ms) override { base_.sleep_ms(ms); }

   private:
    platform::Clock& base_;
    std::int64_t& offset_;
  };
  std::int64_t clock_offset_ms = 0;
  OffsetClock program_clock{clock, clock_offset_ms};
  // Whether " Set date/time " may set the machine's clock (KOBA_SET_SYSTEM_CLOCK=1).
  bool may_set_system_clock = false;

  // ---- the log (frame/log.h) ----
  // This station as the log names it (user@host:pid).
  std::string station;
  platform::EventLog log;
  bool log_unwritable_told = false;
  // A step failed on a lost database connection, and none has been written since.
  bool connection_lost = false;
  // Says that the log cannot be written, where there is no screen to say it on (the commands);
  // none: a notice says it.
  std::function<void(const std::string&)> log_unwritable;

  // ---- printing ----
  print::PortSettings ports;
  Str<30> gPrintPort;            // the output of the next print job
  Str<16> gLpInit, gLpi6, gLpi8, gCpi10, gCpi12, gLandscape, gPortrait;
  std::array<Str<16>, 8> gFccAlign;  // FCCALIGN1..FCCALIGN8
  Str<4> gFieldSep, gRecordSep;
  bool field_names = false;      // the mail-merge lists begin with a row of field names
  print::Offsets pdf_offsets;    // where a PDF of the next print job sets its grid
  // What the jobs of a batch delivered, told together when the batch ends (printing.h).
  std::vector<print::Delivery> held_deliveries;
  int delivery_batches = 0;

  // ---- the record store and the buffers of the nine files ----
 private:
  std::unique_ptr<store::Store> store_owner_;

 public:
  // The store, by its interface only (SQLite today; any backend that implements it).
  store::Store& store;
  // Which backend the store is (the texts about its control data name files or tables).
  store::Backend backend;
  // The database of a database data set (its connection string, which may hold a password:
  // never shown); empty for a data folder's own files.
  const std::string database;
  // The store's hold time-out (set at start-up): a hold older than this is stale.
  std::int64_t hold_timeout_ms = 32'967;
  // The buffers the files are bound to. Each has one owner: DEF is the active configuration and
  // SES the current session's record (program state, read only by the procedures that read
  // those and replaced by a step's tell once the step that wrote them has committed); the others
  // are the records the forms and lists of their files show and edit. A look through a file or a
  // step works on a record of its own instead (store::OwnRecord, frame/session_record.h,
  // frame/write.h), and the lists of sessions and configurations keep their rows in one too.
  store::DefaultsRecord DEF;
  store::ElemStatRecord ELE;
  store::VecRecord VEC;
  store::LocationRecord LOC;
  store::SessionRecord SES;
  store::CandidateRecord HAM;
  store::CandidateRecord VIC;
  store::AttendRecord ATT;
  store::ExaminerRecord VES;
  [[nodiscard]] store::RecordFile& file(store::FileId id) { return store.file(id); }
  [[nodiscard]] store::RecordFile& DEFAULTS() { return store.file(store::FileId::Defaults); }
  [[nodiscard]] store::RecordFile& ELEMSTAT() { return store.file(store::FileId::ElemStat); }
  [[nodiscard]] store::RecordFile& VECLIST() { return store.file(store::FileId::VecList); }
  [[nodiscard]] store::RecordFile& LOCATION() { return store.file(store::FileId::Location); }
  [[nodiscard]] store::RecordFile& SESSION() { return store.file(store::FileId::Session); }
  [[nodiscard]] store::RecordFile& VICTIMS() { return store.file(store::FileId::Victims); }
  [[nodiscard]] store::RecordFile& VICTIMG() { return store.file(store::FileId::Victimg); }
  [[nodiscard]] store::RecordFile& ATTVE() { return store.file(store::FileId::AttVe); }
  [[nodiscard]] store::RecordFile& VEINFO() { return store.file(store::FileId::VeInfo); }

  // ---- program-wide variables ----
  Long gSesDate = 0;             // current session's date; 0 = none
  Str<1> gSesLetter;             // current session's letter; "?" once cleared
  Long gDefPtr = -1;             // record number of the active configuration
  Str<1> gPrintEnabled;          // printing of certificates and forms switched on
  Long gLastBackup = 0;          // time of day of the last backup
  Str<6> gVersion;
  Long gRelDate = 0;             // release date shown on the main menu
  Str<12> gCtlFile;              // printer control file loaded last
  Long gDebugMenu = 1;           // the debug menu may be opened
  Short gInitDone = 0;
  Str<30> gMessage;              // the forms' message line
  Short gStatusOff = 0;          // 1: the status line is not redrawn periodically
  Short gCsceShown = 0;          // a preview covers the status rows
  Short g610Shown = 0;
  // The lists' switches: 1 shows every candidate, 0 only those still to do (the Update
  // Candidate Status list: not completed; the certificate and Form 610 lists: due).
  Short gUpdListAll = 0;
  Short gCsceListAll = 0;
  Short g610ListAll = 0;
  // The selection of the Element Status browse, kept for the run.
  Str<7> gSelCand = "Pending";   // "Pending" or "All"
  Str<5> gSelMatch = "First";    // "First", "Any" or "All"
  Str<2> gSelElem = "1C";
  Short gSelElemNo = 3;          // 1 .. 8 for 1A .. 4B
  Str<8> gSelValue = "Wants";    // a status word or a code-slot value
  store::Byte gFromHistory = 0;  // the candidate was filled from the history: no fill-ins
  store::Byte gLocFilled = 0;    // a place was filled in this form (255: print asks for an address)
  // The element values of the candidate a form edits, as being edited (entry i is element
  // i + 1: 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B). What they were when the form opened is the form's
  // reference copy of the record.
  std::array<Str<8>, 8> gNewEl;
  // The dates of the invitation and thank-you dialogs, kept for the run (not stored).
  Long gLastExamDate = 0;
  Str<1> gLastExamLetter;
  Long gNextExamDate = 0;
  Long gVeRsvpDate = 0;
  Long gCandRsvpDate = 0;
  Short gSlotNo = 0;             // values shown by the code-slot messages
  Long gSlotTime = 0;
  Short gSlotWpm = 0;
  std::string help_file = "KOBA.HLP";
  std::string help_topic;        // the topic F1 shows
  bool help_loaded = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> help_topics;

  // The forms open at this station, innermost last, with the record each edits (0 for an add)
  // and its reference copy (the record as the form read it). The station's own background writes
  // leave a file alone while a form edits one of its records, and a form nested in another on
  // the same record hands what it wrote to the outer form's reference copy: a station's own
  // writes are never reported as another station's change.
  struct OpenForm {
    store::FileId file;
    store::RecNo recno;
    std::vector<unsigned char>* reference = nullptr;
  };
  std::vector<OpenForm> open_forms;
  [[nodiscard]] bool form_open_on(store::FileId file) const {
    for (const auto& f : open_forms) {
      if (f.file == file) return true;
    }
    return false;
  }

  // Set by a form whose save ended with its commit in doubt (the database connection lost as
  // it committed): run once the commit is found to have landed, so that the form becomes a
  // change of the record it stored (frame/write.h).
  std::function<void(Program&)> commit_landed;

  // The status line, installed by the menus (it draws on every subsystem) and armed by KOBA_INIT.
  std::function<void(Program&)> status_line;
  // KOBA_TERM, registered by KOBA_INIT to run when the program ends.
  std::function<void(Program&)> at_end;
  // The catch-up printing of the Forms 610 and the certificates that are due, installed by the
  // menus (the printing sits above the candidate lists whose switch runs it); none: nothing is
  // printed when automatic printing is switched on.
  std::function<void(Program&)> catch_up_610;
  std::function<void(Program&)> catch_up_csce;
};


}  // namespace koba::frame
