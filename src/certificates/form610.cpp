/*
 * Lays out the Form 610 for paper and for the screen, and prints the form, its test copy and its
 * alignment page. Two tables place the fields by line and column, kForm for paper and kView for
 * the screen; their value functions draw on a Subject, which joins the candidate, the session and
 * a Form610Setup. form610_setup does the lookups in files and global settings first, so the page
 * functions work from plain values. The print functions then send a page to the output chosen with
 * SETDEVICE, which for FCC610 the caller must have done.
 */
#include "certificates/form610.h"

#include <fmt/format.h>

#include "callsigns/names.h"
#include "certificates/form_fields.h"
#include "certificates/placeholder.h"
#include "frame/printer_setup.h"
#include "frame/printing.h"
#include "platform/dates.h"
#include "sessions/exam_site.h"

namespace koba::certificates {

using frame::Program;
using print::Align;
using print::Band;
using print::Field;
using print::Look;
using print::Page;

namespace {

// The last line, 52, carries the control string alignment<7>, so the page cannot be shortened to
// the last text line, 51.
constexpr int kFormLines = 52;
constexpr int kControlWidth = 16;
// The lines that carry printer control strings keep their trailing blanks.
constexpr int kControlLines[] = {1, 3, 8, 26, 28, 48, 50, 52};

// Holds references, so it must not outlive the three objects; here it is built as a temporary for
// one fill or mark call.
struct Subject {
  const store::CandidateRecord& c;
  const store::SessionRecord& s;
  const Form610Setup& setup;
  // The first signer's place tells a test form: it then holds the void signature instead of an
  // examiner's call.
  [[nodiscard]] bool test() const { return c.VE610_1 == callsigns::kVoidSignature; }
};

bool holds_no_license(const store::CandidateRecord& c) { return c.Class.blank() || c.Class == "None"; }

// Two digits with a leading zero: month, day, year within the century; blank for no date.
enum class Part : std::uint8_t { Month, Day, Year };
// 8 January 2027 gives 01, 08 and 27. Day 0 stands for no date and gives blanks; without that test
// it would be converted like any other day number.
std::string date_part(store::Long day, Part part) {
  if (day == 0) return {};
  const platform::Ymd d = platform::ymd_from_day(day);
  const int value = part == Part::Month ? d.month : part == Part::Day ? d.day : d.year % 100;
  return fmt::format("{:02}", value);
}

// A test form has XX in its boxes whatever the candidate's answers; otherwise the box is marked
// only where applies is true.
std::string box(const Subject& x, bool applies) { return x.test() || applies ? "XX" : ""; }

// A template turns each index into a plain function that fits a Field's value; kForm uses 0 to 7,
// so setup.align must have that many entries.
template <int Index>
std::string alignment(const Subject& x) {
  return x.setup.align[Index];
}
template <int Signer>
std::string signer_name(const Subject& x) {
  return x.setup.ve_names[Signer];
}
template <int Signer>
std::string signer_call(const Subject& x) {
  const store::CandidateRecord& c = x.c;
  // Signers 0, 1 and 2 stand for VE610_1 to VE610_3, the same order in which form610_setup fills
  // ve_names, so a name and its call stay on one line.
  return (Signer == 0 ? c.VE610_1 : Signer == 1 ? c.VE610_2 : c.VE610_3).str();
}
template <Part P>
std::string birth(const Subject& x) {
  return date_part(x.c.BirthDate, P);
}
template <Part P>
std::string item7b(const Subject& x) {
  return date_part(x.c.Item7B, P);
}
template <Part P>
std::string today(const Subject& x) {
  return date_part(x.setup.today, P);
}
std::string today_short(const Subject& x) { return platform::format_date_short(x.setup.today); }
std::string test_mark(const Subject& x) { return x.test() ? "X" : ""; }

const Field<Subject> kForm[] = {
    {.line = 1, .column = 1, .width = kControlWidth, .value = [](const Subject& x) { return x.setup.lp_init; }, .control = true},
    {.line = 1, .column = 19, .width = kControlWidth, .value = [](const Subject& x) { return x.setup.lpi6; }, .control = true},
    {.line = 1, .column = 36, .width = kControlWidth, .value = [](const Subject& x) { return x.setup.portrait; },
     .control = true},
    {.line = 1, .column = 53, .width = kControlWidth, .value = alignment<0>, .control = true},
    {.line = 2, .column = 4, .width = 20, .value = [](const Subject& x) { return x.c.LastName.str(); }},
    {.line = 2, .column = 27, .width = 4, .value = [](const Subject& x) { return x.c.Suffix.str(); }},
    {.line = 2, .column = 37, .width = 16, .value = [](const Subject& x) { return x.c.FirstName.str(); }},
    {.line = 2, .column = 60, .width = 1, .value = [](const Subject& x) { return x.c.MI.str(); }},
    {.line = 2, .column = 66, .width = 2, .value = birth<Part::Month>},
    {.line = 2, .column = 72, .width = 2, .value = birth<Part::Day>},
    {.line = 2, .column = 77, .width = 2, .value = birth<Part::Year>},
    {.line = 3, .column = 1, .width = kControlWidth, .value = alignment<1>, .control = true},
    {.line = 4, .column = 4, .width = 32, .value = [](const Subject& x) { return x.c.Address.str(); }},
    {.line = 4, .column = 37, .width = 20, .value = [](const Subject& x) { return x.c.City.str(); }},
    {.line = 4, .column = 60, .width = 2, .value = [](const Subject& x) { return x.c.State.str(); }},
    {.line = 4, .column = 70, .width = 5, .value = [](const Subject& x) { return zip_or_blank(x.c.Zip); }},
    {.line = 7, .column = 8, .width = 2, .value = [](const Subject& x) { return box(x, holds_no_license(x.c)); }},
    {.line = 7, .column = 48, .width = 2, .value = [](const Subject& x) { return box(x, x.c.Item4D == "Y"); }},
    {.line = 8, .column = 1, .width = kControlWidth, .value = alignment<2>, .control = true},
    {.line = 9, .column = 8, .width = 2, .value = [](const Subject& x) { return box(x, !holds_no_license(x.c)); }},
    {.line = 9, .column = 48, .width = 2, .value = [](const Subject& x) { return box(x, x.c.Item4E == "Y"); }},
    {.line = 11, .column = 8, .width = 2, .value = [](const Subject& x) { return box(x, x.c.Item4C == "Y"); }},
    {.line = 13, .column = 10, .width = 35,
     .value = [](const Subject& x) { return x.c.Item4C == "Y" ? callsigns::extract_note(x.c.Notes.view(), "4C") : ""; }},
    {.line = 13, .column = 48, .width = 2, .value = [](const Subject& x) { return box(x, x.c.Item4F == "Y"); }},
    {.line = 16, .column = 43, .width = 6, .value = [](const Subject& x) { return x.c.Call.str(); }},
    {.line = 16, .column = 60, .width = 16,
     .value = [](const Subject& x) { return x.test() ? void_text(16) : callsigns::long_class_name(x.c.Class.view()); },
     .align = Align::Centre},
    {.line = 18, .column = 46, .width = 2, .value = [](const Subject& x) { return box(x, x.c.Item6 == "N"); }},
    {.line = 18, .column = 55, .width = 2, .value = [](const Subject& x) { return box(x, x.c.Item6 == "Y"); }},
    {.line = 20, .column = 30, .width = 33,
     .value = [](const Subject& x) { return x.c.Item7B != 0 ? callsigns::extract_note(x.c.Notes.view(), "7A") : ""; }},
    {.line = 20, .column = 66, .width = 2, .value = item7b<Part::Month>},
    {.line = 20, .column = 72, .width = 2, .value = item7b<Part::Day>},
    {.line = 20, .column = 77, .width = 2, .value = item7b<Part::Year>},
    {.line = 26, .column = 1, .width = kControlWidth, .value = alignment<3>, .control = true},
    {.line = 27, .column = 66, .width = 2, .value = today<Part::Month>},
    {.line = 27, .column = 72, .width = 2, .value = today<Part::Day>},
    {.line = 27, .column = 77, .width = 2, .value = today<Part::Year>},
    {.line = 28, .column = 1, .width = kControlWidth, .value = alignment<4>, .control = true},
    {.line = 31, .column = 5, .width = 1, .value = test_mark},
    {.line = 32, .column = 5, .width = 1, .value = test_mark},
    {.line = 33, .column = 5, .width = 1, .value = test_mark},
    {.line = 34, .column = 5, .width = 1, .value = test_mark},
    {.line = 35, .column = 5, .width = 1, .value = test_mark},
    {.line = 36, .column = 5, .width = 1, .value = test_mark},
    {.line = 39, .column = 5, .width = 32, .value = [](const Subject& x) { return x.s.Vec.str(); }},
    {.line = 39, .column = 38, .width = 1, .value = [](const Subject& x) { return x.setup.vec_flag; }},
    {.line = 39, .column = 39, .width = 2, .value = [](const Subject& x) { return x.s.CallDistrict.str(); }},
    {.line = 42, .column = 11, .width = 8, .value = [](const Subject& x) { return platform::format_date_short(x.s.Date); }},
    {.line = 42, .column = 28, .width = 22, .value = [](const Subject& x) { return sessions::exam_site(x.s, 22); }},
    {.line = 47, .column = 4, .width = 25, .value = signer_name<0>},
    {.line = 47, .column = 33, .width = 6, .value = signer_call<0>},
    {.line = 47, .column = 70, .width = 8, .value = today_short},
    {.line = 48, .column = 1, .width = kControlWidth, .value = alignment<5>, .control = true},
    {.line = 49, .column = 4, .width = 25, .value = signer_name<1>},
    {.line = 49, .column = 33, .width = 6, .value = signer_call<1>},
    {.line = 49, .column = 70, .width = 8, .value = today_short},
    {.line = 50, .column = 1, .width = kControlWidth, .value = alignment<6>, .control = true},
    {.line = 51, .column = 4, .width = 25, .value = signer_name<2>},
    {.line = 51, .column = 33, .width = 6, .value = signer_call<2>},
    {.line = 51, .column = 70, .width = 8, .value = today_short},
    {.line = 52, .column = 1, .width = kControlWidth, .value = alignment<7>, .control = true},
};

// ---- the form on screen ----
bool new_license(const Subject& x) { return holds_no_license(x.c); }
// Gives the letter itself when it applies and nothing otherwise. A and B exclude each other, C to
// F follow their own flags: a licensed candidate with Item4D "Y" shows B and D. A letter beyond E
// is taken as F.
template <char Letter>
std::string item4_letter(const Subject& x) {
  const store::CandidateRecord& c = x.c;
  const bool shown = Letter == 'A'   ? new_license(x)
                     : Letter == 'B' ? !new_license(x)
                     : Letter == 'C' ? c.Item4C == "Y"
                     : Letter == 'D' ? c.Item4D == "Y"
                     : Letter == 'E' ? c.Item4E == "Y"
                                     : c.Item4F == "Y";
  return shown ? std::string(1, Letter) : "";
}
template <Part P>
std::string view_item7b(const Subject& x) {
  // No date shows as 0 in the three places, where the paper form leaves them blank.
  return x.c.Item7B == 0 ? "0" : date_part(x.c.Item7B, P);
}

const Field<Subject> kView[] = {
    {.line = 1, .column = 3, .width = 3, .value = [](const Subject& x) { return number_or_blank(x.c.SeqNo, 3); }},
    {.line = 1, .column = 31, .fixed = "APPLICATION FORM 610"},
    {.line = 3, .column = 3, .width = 20, .value = [](const Subject& x) { return x.c.LastName.str(); }},
    {.line = 3, .column = 28, .width = 4, .value = [](const Subject& x) { return x.c.Suffix.str(); }},
    {.line = 3, .column = 38, .width = 16, .value = [](const Subject& x) { return x.c.FirstName.str(); }},
    {.line = 3, .column = 61, .width = 1, .value = [](const Subject& x) { return x.c.MI.str(); }},
    {.line = 3, .column = 67, .width = 2, .value = birth<Part::Month>},
    {.line = 3, .column = 70, .fixed = "-"},
    {.line = 3, .column = 72, .width = 2, .value = birth<Part::Day>},
    {.line = 3, .column = 75, .fixed = "-"},
    {.line = 3, .column = 77, .width = 2, .value = birth<Part::Year>},
    {.line = 4, .column = 3, .width = 32, .value = [](const Subject& x) { return x.c.Address.str(); }},
    {.line = 4, .column = 38, .width = 20, .value = [](const Subject& x) { return x.c.City.str(); }},
    {.line = 4, .column = 61, .width = 2, .value = [](const Subject& x) { return x.c.State.str(); }},
    {.line = 4, .column = 71, .width = 5, .value = [](const Subject& x) { return zip_or_blank(x.c.Zip); }},
    {.line = 6, .column = 3, .fixed = "Examination for"},
    {.line = 6, .column = 19, .value = [](const Subject& x) { return std::string(new_license(x) ? "New License" : "Upgrade"); }},
    {.line = 6, .column = 51, .fixed = "Item(s) 4:"},
    {.line = 6, .column = 62, .width = 1, .value = item4_letter<'A'>},
    {.line = 6, .column = 64, .width = 1, .value = item4_letter<'B'>},
    {.line = 6, .column = 66, .width = 1, .value = item4_letter<'C'>},
    {.line = 6, .column = 68, .width = 1, .value = item4_letter<'D'>},
    {.line = 6, .column = 70, .width = 1, .value = item4_letter<'E'>},
    {.line = 6, .column = 72, .width = 1, .value = item4_letter<'F'>},
    {.line = 8, .column = 3, .width = 48,
     .value = [](const Subject& x) {
       // "New Name: " takes 10 of the field's 48 columns, which leaves 38 for the name.
       return x.c.Item4C == "Y" ? "New Name: " + callsigns::extract_note(x.c.Notes.view(), "4C") : std::string();
     }},
    {.line = 8, .column = 52, .width = 6, .value = [](const Subject& x) { return x.c.Call.str(); }},
    {.line = 8, .column = 63, .width = 16,
     .value = [](const Subject& x) { return callsigns::long_class_name(x.c.Class.view()); }, .align = Align::Centre},
    {.line = 10, .column = 3, .fixed = "6 :"},
    {.line = 10, .column = 7, .value = [](const Subject& x) { return std::string(x.c.Item6 == "Y" ? "YES" : "NO"); }},
    {.line = 10, .column = 17, .fixed = "7A:"},
    {.line = 10, .column = 21, .width = 41,
     .value = [](const Subject& x) { return callsigns::extract_note(x.c.Notes.view(), "7A"); }},
    {.line = 10, .column = 63, .fixed = "7B:"},
    {.line = 10, .column = 67, .width = 2, .value = view_item7b<Part::Month>},
    {.line = 10, .column = 72, .width = 2, .value = view_item7b<Part::Day>},
    {.line = 10, .column = 77, .width = 2, .value = view_item7b<Part::Year>},
    {.line = 13, .column = 3, .fixed = "A. Applicant qualified for:"},
    {.line = 13, .column = 31, .width = 8,
     .value = [](const Subject& x) { return x.c.NewClass == "None" ? std::string() : x.c.NewClass.str(); }},
    {.line = 13, .column = 43, .fixed = "B. To VEC NO LATER THAN:"},
    {.line = 13, .column = 69, .width = 8,
     .value = [](const Subject& x) { return x.s.Date == 0 ? std::string() : platform::format_date_short(x.s.Date + 10); }},
    {.line = 15, .column = 3, .fixed = "C. Volunteer Examiner Coordinator:"},
    {.line = 15, .column = 38, .width = 32, .value = [](const Subject& x) { return x.s.Vec.str(); }},
    {.line = 15, .column = 71, .width = 1, .value = [](const Subject& x) { return x.setup.vec_flag; }},
    {.line = 15, .column = 72, .width = 2, .value = [](const Subject& x) { return x.s.CallDistrict.str(); }},
    {.line = 17, .column = 3, .fixed = "D. Exam Date:"},
    {.line = 17, .column = 17, .width = 8, .value = [](const Subject& x) { return platform::format_date_short(x.s.Date); }},
    {.line = 17, .column = 29, .fixed = "E. Exam location:"},
    {.line = 17, .column = 47, .width = 32, .value = [](const Subject& x) { return sessions::exam_site(x.s, 32); }},
    {.line = 19, .column = 3, .width = 38, .value = signer_name<0>},
    {.line = 19, .column = 42, .width = 6, .value = signer_call<0>},
    {.line = 19, .column = 69, .width = 8, .value = today_short},
    {.line = 20, .column = 3, .width = 38, .value = signer_name<1>},
    {.line = 20, .column = 42, .width = 6, .value = signer_call<1>},
    {.line = 20, .column = 69, .width = 8, .value = today_short},
    {.line = 21, .column = 3, .width = 38, .value = signer_name<2>},
    {.line = 21, .column = 42, .width = 6, .value = signer_call<2>},
    {.line = 21, .column = 69, .width = 8, .value = today_short},
    {.line = 23, .column = 23, .value = [](const Subject& x) { return std::string(x.c.Verified == "Y" ? "" : kUnverified); },
     .look = Look::Blink},
    {.line = 24, .column = 1, .width = 80, .value = [](const Subject& x) { return std::string(x.c.Notes.trimmed()); },
     .align = Align::Centre, .look = Look::Bright},
};


}  // namespace

// Collects what the form needs beyond the two records. The session is taken from p.SES, so SES
// must be the session of the candidate printed.
Form610Setup form610_setup(Program& p, const store::CandidateRecord& c) {
  Form610Setup setup;
  setup.lp_init = p.gLpInit.trimmed();
  setup.lpi6 = p.gLpi6.trimmed();
  setup.portrait = p.gPortrait.trimmed();
  for (std::size_t i = 0; i < setup.align.size(); ++i) setup.align[i] = p.gFccAlign[i].trimmed();
  setup.today = p.today();
  // Without a VEC in the session there is nothing to look up, and vec_flag keeps its initial
  // value, as it also does when the list has no such VEC.
  if (!p.SES.Vec.blank()) {
    store::OwnRecord<store::VecRecord> vec(p.store, store::FileId::VecList);
    // The name is put in the record first, as get searches for the values it finds there.
    vec.record.Name = p.SES.Vec;
    if (vec.file.get(1)) setup.vec_flag = vec.record.Flag.trimmed();
  }
  const store::Call* signers[] = {&c.VE610_1, &c.VE610_2, &c.VE610_3};
  for (std::size_t i = 0; i < 3; ++i) {
    // A blank signer is skipped, so no examiner is looked up and the name stays as it was made,
    // beside a blank call.
    if (!signers[i]->blank()) {
      setup.ve_names[i] = callsigns::FULLNAME(p, callsigns::Name::RegisteredExaminer, signers[i]->trimmed());
    }
  }
  return setup;
}

Page fcc610_page(const store::CandidateRecord& c, const store::SessionRecord& s, const Form610Setup& setup) {
  Page page(kFormLines);
  for (int line : kControlLines) page.keep_trailing(line);
  print::fill(page, kForm, Subject{c, s, setup});
  return page;
}

// The form goes out as a whole page between two empty bands; the alignment print repeats this
// sequence exactly, so that its page falls on the paper where the form's does.
void print_fcc610(Program& p, const store::CandidateRecord& c, print::Output& out) {
  const Band bare_cr(std::vector<std::string>{});
  out.set_sheet({});
  print::Document doc(out);
  doc.print(bare_cr);
  doc.print(fcc610_page(c, p.SES, form610_setup(p, c)));
  doc.print(bare_cr);
  doc.close();
}

// This is the print function that kForm610 holds; when it returns false, print_due reports
// NotDelivered and marks nothing.
bool FCC610(Program& p, const store::CandidateRecord& c) { return print_appended(p, "Form 610", print_fcc610, c); }

// Goes through FCC610 itself, so the test copy uses the same table and setup as a real form, with
// Subject::test() making the difference.
bool FCC610TEST(Program& p) { return print_placeholder(p, "610", FCC610); }

Page fcc610_alignment_page(const Form610Setup& setup, const std::vector<std::string>& caption) {
  Page page(caption_line(kFormLines) + static_cast<int>(caption.size()) - 1);
  for (int line : kControlLines) page.keep_trailing(line);
  const store::CandidateRecord none;
  const store::SessionRecord no_session;
  // The marks come from the same kForm as the print, so a field moved there moves here too.
  print::mark(page, kForm, Subject{none, no_session, setup});
  for (std::size_t i = 0; i < caption.size(); ++i) page.text(caption_line(kFormLines) + static_cast<int>(i), 1, 0, caption[i]);
  return page;
}

bool FCC610ALIGN(Program& p) {
  // FCC610 leaves the device to its caller, and print_due sets it there; here there is no such
  // caller, so it is set first.
  frame::SETDEVICE(p, "610");
  // The form's printer set-up and alignment strings, of no candidate.
  const auto page = [](Program& q, const store::CandidateRecord& none, print::Output& out) {
    const Band bare_cr(std::vector<std::string>{});
    out.set_sheet({});
    print::Document doc(out);
    doc.print(bare_cr);
    doc.print(fcc610_alignment_page(form610_setup(q, none), alignment_caption(q, "FORM 610", "610")));
    doc.print(bare_cr);
    doc.close();
  };
  return print_appended(p, "Form 610 alignment", page, store::CandidateRecord{});
}

Page fcc610_view(const store::CandidateRecord& c, const store::SessionRecord& s, const Form610Setup& setup) {
  // 24 lines leave row 25 of the screen to the status text, which the tests check.
  Page page(24);
  print::fill(page, kView, Subject{c, s, setup});
  return page;
}

void draw_fcc610_view(Program& p, const store::CandidateRecord& c) {
  draw_framed_view(p.screen(), fcc610_view(c, p.SES, form610_setup(p, c)), 2);
}

}  // namespace koba::certificates
