#include "reports/sign_off.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "callsigns/names.h"
#include "frame/messages.h"
#include "frame/write.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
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

// The candidate in VIC: full name and, when there is one, ", " and the call.
std::string candidate_text(Program& p) {
  std::string text = callsigns::FULLNAME(p, callsigns::Name::HistoryRecord);
  if (!p.VIC.Call.blank()) text += ", " + std::string(p.VIC.Call.trimmed());
  return text;
}

// The signatures of the candidate in VIC: a certificate signer who signed the Form 610 too is
// listed once, for both.
void add_signatures(Program& p, std::size_t session, std::vector<Signature>& table) {
  const store::CandidateRecord& c = p.VIC;
  std::array<const store::Call*, 3> forms = {&c.VE610_1, &c.VE610_2, &c.VE610_3};
  const std::string name = candidate_text(p);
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
  p.VEINFO().clear();
  p.VES.Call = call;
  if (!p.VEINFO().get(1)) p.VEINFO().clear();  // not registered: blank, never the examiner read before
  const store::ExaminerRecord& e = p.VES;
  lines.emplace_back("\f");
  lines.push_back(callsigns::FULLNAME(p, callsigns::Name::Examiner) + ", " + std::string(call.trimmed()));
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
  const store::SessionRecord saved_ses = p.SES;
  const store::CandidateRecord saved_vic = p.VIC;
  const store::ExaminerRecord saved_ves = p.VES;
  std::vector<store::SessionRecord> read;
  std::vector<Signature> table;
  for (store::RecNo r : sessions) {
    if (!p.SESSION().get_recno(r)) {
      if (p.SESSION().error() == store::Err::RecordNotFound) continue;  // deleted meanwhile
      out.failure = frame::failure_text(frame::failed(p.SESSION()));
      break;
    }
    read.push_back(p.SES);
    store::RecordFile& history = p.VICTIMG();
    history.clear();
    p.VIC.SesDate = p.SES.Date;
    p.VIC.SesLetter = p.SES.Letter;
    history.set(3);
    while (history.next() && p.VIC.SesDate == read.back().Date && p.VIC.SesLetter == read.back().Letter) {
      add_signatures(p, read.size() - 1, table);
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
  p.SES = saved_ses;
  p.VIC = saved_vic;
  p.VES = saved_ves;
  return out;
}

// Writes the file whole in place of the last one: the old list stays until the new one is
// complete. The reason when it could not be written.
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
      return reason;
    }
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(part.c_str());
    return reason;
  }
  return {};
}

std::vector<store::RecNo> marked_sessions(Program& p) {
  std::vector<store::RecNo> marked;
  const store::SessionRecord saved = p.SES;
  store::RecordFile& sessions = p.SESSION();
  sessions.clear(store::Fill::Lowest);
  sessions.set(1);
  while (sessions.next()) {
    if (p.SES.Marked != 0) marked.push_back(sessions.recno());
  }
  p.SES = saved;
  return marked;
}

void clear_marks(Program& p, const std::vector<store::RecNo>& sessions) {
  const store::SessionRecord saved = p.SES;
  (void)frame::write_step(p, [&]() -> frame::Step {
    store::RecordFile& f = p.SESSION();
    for (store::RecNo r : sessions) {
      f.hold(store::Wait::No);
      if (!f.get_recno(r)) {
        if (f.error() == store::Err::RecordNotFound) continue;  // deleted meanwhile
        return frame::failed(f);
      }
      if (p.SES.Marked == 0) {
        f.release();
        continue;
      }
      p.SES.Marked = 0;
      if (!f.put()) return frame::failed(f);
    }
    return frame::written();
  });
  p.SES = saved;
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
      const std::string reason = write_whole(p.folder, kSignListFile, built.lines);
      if (reason.empty()) {
        clear_marks(p, marked);
      } else {
        trouble = std::string(kSignListFile) + " could not be written: " + reason;
      }
    }
  }
  if (!failure.empty()) frame::STOPBOX(p, failure);
  if (!trouble.empty()) frame::show_notice(p, trouble);
}

}  // namespace koba::reports
