#include "reports/sign_off.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "callsigns/names.h"
#include "frame/messages.h"
#include "frame/session_record.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "print/output.h"
#include "screen/screen.h"
#include "sessions/session_list.h"
#include "store/record_file.h"

namespace koba::reports {

using frame::Program;

namespace {

constexpr std::string_view kTitle = "Generate VE signature lists";
constexpr std::string_view kWorking = "Generating VE Signature Lists";
constexpr std::string_view kPleaseWait = "This may take awhile.  Please wait...";

// What an examiner signed for a candidate.
enum class Signed : std::uint8_t { Certificate = 1, Form610 = 2, Both = 3 };
constexpr std::string_view kSignedText[] = {"", "CSCE               - ", "         Form 610  - ",
                                            "CSCE and Form 610  - "};

struct Signature {
  store::Call ve;
  Signed what;
  std::size_t session;    // among the sessions read
  std::string candidate;  // the candidate as the list names them
};

// The candidate: full name and, when there is one, ", " and the call.
std::string candidate_text(const store::CandidateRecord& c) {
  std::string text = callsigns::full_name(c);
  if (!c.Call.blank()) text += ", " + std::string(c.Call.trimmed());
  return text;
}

// Whether the candidate had a Form 610 to sign: one due or printed. Signers kept on a candidate
// who needed none (copied from the certificate's, or left from before an uncompletion) signed
// nothing.
bool form_610_made(const store::CandidateRecord& c) { return c.Req610 == "Y" || c.Req610 == "P"; }

// The signatures of candidate c: a certificate signer who signed the Form 610 too is listed
// once, for both.
void add_signatures(const store::CandidateRecord& c, std::size_t session, std::vector<Signature>& table) {
  std::array<const store::Call*, 3> forms = {&c.VE610_1, &c.VE610_2, &c.VE610_3};
  if (!form_610_made(c)) forms = {nullptr, nullptr, nullptr};
  const std::string name = candidate_text(c);
  for (const store::Call* ve : {&c.CsceVE1, &c.CsceVE2, &c.CsceVE3}) {
    if (ve->blank()) continue;
    Signed what = Signed::Certificate;
    for (const store::Call*& form : forms) {
      if (form != nullptr && *form == *ve) {
        what = Signed::Both;
        form = nullptr;  // not listed again for the form alone
        break;
      }
    }
    table.push_back({*ve, what, session, name});
  }
  for (const store::Call* form : forms) {
    if (form != nullptr && !form->blank()) table.push_back({*form, Signed::Form610, session, name});
  }
}

std::string heading(const store::SessionRecord& s) {
  return "\t" + std::string(s.Vec.trimmed()) + " Session at " + std::string(s.City.trimmed()) + ", " +
         std::string(s.State.trimmed()) + " on " + platform::format_date_short(s.Date) + "(" +
         std::string(s.Letter.trimmed()) + ")";
}

// The head of an examiner's page: name and call, address, city, state and ZIP from the register.
void examiner_head(Program& p, const store::Call& call, std::vector<std::string>& lines) {
  store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
  const store::ExaminerRecord& e = examiner.record;
  examiner.record.Call = call;
  if (!examiner.file.get(1)) examiner.record = store::ExaminerRecord{};  // not registered: blank
  lines.emplace_back("\f");
  lines.push_back(callsigns::full_name(e) + ", " + std::string(call.trimmed()));
  lines.emplace_back(e.Address.trimmed());
  lines.push_back(std::string(e.City.trimmed()) + " " + std::string(e.State.trimmed()) + " " +
                  (e.Zip == 0 ? std::string() : platform::format_zip(e.Zip)));
}

struct Built {
  std::vector<std::string> lines;
  std::string failure;  // a read that failed: "FILE: text"
};

Built build(Program& p, const std::vector<store::RecNo>& sessions) {
  Built out;
  std::vector<store::SessionRecord> read;
  std::vector<Signature> table;
  store::OwnRecord<store::SessionRecord> stored(p.store, store::FileId::Session);
  store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victimg);
  const store::CandidateRecord& c = candidate.record;
  for (store::RecNo r : sessions) {
    if (!stored.file.get_recno(r)) {
      if (stored.file.error() == store::Err::RecordNotFound) continue;  // deleted meanwhile
      out.failure = frame::failure_text(frame::failed(stored.file));
      break;
    }
    read.push_back(stored.record);
    store::RecordFile& history = candidate.file;
    candidate.record = store::CandidateRecord{};
    candidate.record.SesDate = stored.record.Date;
    candidate.record.SesLetter = stored.record.Letter;
    history.set(3);
    while (history.next() && c.SesDate == read.back().Date && c.SesLetter == read.back().Letter) {
      add_signatures(c, read.size() - 1, table);
    }
    if (history.error() != store::Err::None && history.error() != store::Err::NotAvailable) {
      out.failure = frame::failure_text(frame::failed(history));
      break;
    }
  }
  // Each examiner's signatures keep the order they were read in: session by session.
  std::stable_sort(table.begin(), table.end(), [](const Signature& a, const Signature& b) { return a.ve < b.ve; });
  const Signature* previous = nullptr;
  std::size_t session = 0;
  for (const Signature& s : table) {
    const bool new_examiner = previous == nullptr || !(previous->ve == s.ve);
    if (new_examiner) examiner_head(p, s.ve, out.lines);
    if (new_examiner || s.session != session) {
      const store::SessionRecord& ses = read[s.session];
      out.lines.emplace_back();
      out.lines.push_back(heading(ses));
      out.lines.push_back("\t    sponsored by the " + std::string(ses.Sponsor.trimmed()));
      session = s.session;
    }
    out.lines.push_back("\t\t" + std::string(kSignedText[static_cast<int>(s.what)]) + s.candidate);
    previous = &s;
  }
  for (std::string& l : out.lines) l = std::string(platform::trim_right(l));
  return out;
}

// Writes the file whole in place of the last one: the old list stays until the new one is
// complete. What the operator is told when it could not be written.
std::string write_whole(const std::string& folder, std::string_view name, const std::vector<std::string>& lines) {
  const std::string path = folder + "/" + std::string(name);
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << "\r\n";
    out.flush();
    if (!out) {
      const std::string reason = std::strerror(errno);
      std::remove(part.c_str());
      return std::string(name) + " could not be written: " + reason;
    }
  }
  // The name must not lead to another file: a link, a file of several names, one of Koba's own.
  if (const print::Refusal r = print::replace_refusal(folder, std::string(name)); r != print::Refusal::None) {
    std::remove(part.c_str());
    return print::refusal_text(r, name, print::kNothingWritten);
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(part.c_str());
    return std::string(name) + " could not be written: " + reason;
  }
  return {};
}

std::vector<store::RecNo> marked_sessions(Program& p) {
  std::vector<store::RecNo> marked;
  store::OwnRecord<store::SessionRecord> session(p.store, store::FileId::Session);
  store::RecordFile& sessions = session.file;
  sessions.clear(store::Fill::Lowest);
  sessions.set(1);
  while (sessions.next()) {
    if (session.record.Marked != 0) marked.push_back(sessions.recno());
  }
  return marked;
}

void clear_marks(Program& p, const std::vector<store::RecNo>& sessions) {
  (void)frame::write_step(p, [&]() -> frame::Step {
    for (store::RecNo r : sessions) {
      // A session deleted meanwhile, or unmarked already, is left as it is.
      const frame::Step s = frame::edit_session_record(p, r, [](store::SessionRecord& session) {
        if (session.Marked == 0) return frame::refused();
        session.Marked = 0;
        return frame::written();
      }, frame::written());
      if (s.end == frame::StepEnd::Failed) return s;
    }
    return frame::written();
  });
}

}  // namespace

void SIGNEDLIST(Program& p) {
  if (p.gSesDate != 0) {
    frame::ERRPROC(p, frame::Msg::ActiveSession);
    return;
  }
  p.gMessage = std::string((p.gMessage.size() - kTitle.size()) / 2, ' ') + std::string(kTitle);
  if (!sessions::SESSIONLIST2(p)) return;
  std::string failure;  // a read of the files that failed
  std::string trouble;  // the file that could not be written
  std::string written;  // what was written
  {
    screen::Window w(p.screen(), 6, 43, screen::kMenuAttr);
    w.put_centred(3, kWorking);
    w.put(4, 4, kPleaseWait);
    p.console.show();
    const std::vector<store::RecNo> marked = marked_sessions(p);
    const Built built = build(p, marked);
    if (!built.failure.empty()) {
      failure = built.failure;
    } else {
      trouble = write_whole(p.folder, kSignListFile, built.lines);
      if (trouble.empty()) {
        clear_marks(p, marked);
        // Each examiner's list begins with a form feed of its own.
        const auto examiners = std::count(built.lines.begin(), built.lines.end(), "\f");
        written = fmt::format("Written to {} ({} examiner{})", kSignListFile, examiners, examiners == 1 ? "" : "s");
      }
    }
  }
  if (!failure.empty()) frame::STOPBOX(p, failure);
  if (!trouble.empty()) frame::show_notice(p, print::notice_lines(trouble));
  if (!written.empty()) frame::show_done(p, {written});
}

}  // namespace koba::reports
