/*
 * Turns one candidate and the session into pages for the certificate, a listing and a screen view.
 * Each layout is a table of fields giving a line, a column and either fixed text or a function of
 * a Subject; a small builder fills a page from the table, and the printing and drawing functions
 * send that page out. Those functions take the session from p.SES, so it must hold the right
 * session before they are called. Certificates and the alignment page go through print_appended,
 * while the listing runs its own print job and walks the candidate file itself, reporting which
 * records were printed.
 */
#include "certificates/certificate.h"

#include <fmt/format.h>

#include "callsigns/names.h"
#include "certificates/form_fields.h"
#include "frame/printer_setup.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "sessions/exam_site.h"

namespace koba::certificates {

using frame::Program;
using print::Align;
using print::Band;
using print::Field;
using print::Look;
using print::Page;

namespace {

// A candidate at a session, as the layouts read them.
struct Subject {
  // References, not copies: a Subject must not outlive the two records. The page builders make it
  // as a temporary inside the fill or mark call, so it lasts just as long as the call needs it.
  const store::CandidateRecord& c;
  const store::SessionRecord& s;
};

// The element is an index from 0 in the order 1A, 1B, 1C, 2, 3A, 3B, 4A, 4B, so index 3 is element
// 2 and index 4 is element 3A. A status such as "Wants" or "Taking" does not match "Pass" and
// counts as not passed.
bool element_is(const Subject& x, std::size_t element, std::string_view status) {
  return x.c.Elements[element] == status;
}
// The class the certificate shows: none for a candidate not verified.
bool certified_class(const Subject& x, std::string_view cls) {
  // Verified can also hold "N" or "*"; with either one no class matches, whatever NewClass says,
  // and all six class lines of the certificate are struck out.
  return x.c.Verified == "Y" && x.c.NewClass == cls;
}
// The listing and the screen view use this one: they show the class of an unverified candidate
// too, and put the kUnverified text elsewhere on the page.
bool listed_class(const Subject& x, std::string_view cls) { return x.c.NewClass == cls; }

// ---- the certificate ----
constexpr int kCertificateLines = 33;

std::string strike_unless(bool applies) { return applies ? "" : "XXXXXXXXXXXX"; }

// Element and status are template arguments so that each instantiation is a function of the
// Subject alone, which is what a table entry's value takes.
template <std::size_t Element, const char* Status>
std::string strike_element(const Subject& x) {
  return strike_unless(element_is(x, Element, Status));
}
// Tests through certified_class, not listed_class; swapping them would leave a class standing on
// the certificate of an unverified candidate.
template <const char* Class>
std::string strike_class(const Subject& x) {
  return strike_unless(certified_class(x, Class));
}

// Named arrays, because a string literal cannot itself be a template argument for a pointer
// parameter.
constexpr char kPass[] = "Pass", kExempt[] = "Exempt";
// These are compared with NewClass as stored, so the spelling matters: "TechPlus" is one word
// here, whatever the printed wording is.
constexpr char kNovice[] = "Novice", kTech[] = "Tech", kTechPlus[] = "TechPlus", kGeneral[] = "General",
               kAdvanced[] = "Advanced", kExtra[] = "Extra";

const Field<Subject> kCertificate[] = {
    {.line = 1, .column = 11, .width = 25, .value = [](const Subject& x) { return sessions::exam_site(x.s, 25); }},
    {.line = 1, .column = 39, .width = 11, .value = [](const Subject& x) { return platform::format_date_long(x.s.Date); }},
    {.line = 1, .column = 66, .width = 12, .value = strike_element<0, kPass>},
    {.line = 2, .column = 66, .width = 12, .value = strike_element<1, kPass>},
    {.line = 3, .column = 66, .width = 12, .value = strike_element<2, kPass>},
    {.line = 4, .column = 66, .width = 12, .value = strike_element<2, kExempt>},
    {.line = 5, .column = 66, .width = 12, .value = strike_element<3, kPass>},
    {.line = 6, .column = 66, .width = 12, .value = strike_element<4, kPass>},
    {.line = 7, .column = 66, .width = 12, .value = strike_element<5, kPass>},
    {.line = 8, .column = 66, .width = 12, .value = strike_element<6, kPass>},
    {.line = 9, .column = 66, .width = 12, .value = strike_element<7, kPass>},
    {.line = 11, .column = 66, .width = 12, .value = strike_class<kNovice>},
    {.line = 12, .column = 66, .width = 12, .value = strike_class<kTech>},
    {.line = 13, .column = 66, .width = 12, .value = strike_class<kTechPlus>},
    {.line = 14, .column = 66, .width = 12, .value = strike_class<kGeneral>},
    {.line = 15, .column = 66, .width = 12, .value = strike_class<kAdvanced>},
    {.line = 16, .column = 66, .width = 12, .value = strike_class<kExtra>},
    {.line = 18, .column = 72, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE1.str(); }},
    {.line = 20, .column = 4, .width = 35, .value = [](const Subject& x) { return callsigns::full_name(x.c); }},
    {.line = 20, .column = 40, .width = 6, .value = [](const Subject& x) { return call_or(x.c, "NONE"); }},
    {.line = 20, .column = 72, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE2.str(); }},
    {.line = 22, .column = 4, .width = 32, .value = [](const Subject& x) { return x.c.Address.str(); }},
    {.line = 22, .column = 72, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE3.str(); }},
    {.line = 24, .column = 4, .width = 20, .value = [](const Subject& x) { return x.c.City.str(); }},
    {.line = 24, .column = 29, .width = 2, .value = [](const Subject& x) { return x.c.State.str(); }},
    {.line = 24, .column = 40, .width = 5, .value = [](const Subject& x) { return zip_or_blank(x.c.Zip); }},
};

// ---- the "CSCE-like data" listing ----
constexpr int kListingPage = 66;
// As long as the right-hand fields of kListingBlock are wide; change the two together.
constexpr std::string_view kStruck = "XXXXXXXXXXXXXXXXX";  // 17

// A text of the right-hand column when it applies, seventeen "X" when not.
std::string shown_if(bool applies, std::string_view text) { return std::string(applies ? text : kStruck); }

template <std::size_t Element, const char* Status, const char* Text>
std::string element_text(const Subject& x) {
  return shown_if(element_is(x, Element, Status), Text);
}
template <const char* Class, const char* Text>
std::string class_text(const Subject& x) {
  return shown_if(listed_class(x, Class), Text);
}

// None of these is longer than the 17 columns of its field, and "Passed element 3A" fills them
// exactly. The texts for the written elements, 2 to 4B, are used by the screen view as well, so a
// new wording shows in both places.
constexpr char kPassed1A[] = "Passed 1A 5 wpm  ", kPassed1B[] = "Passed 1B 13 wpm ", kPassed1C[] = "Passed 1C 20 wpm ",
               kPhysicians[] = "Physicians cert. ", kPassed2[] = "Passed element 2", kPassed3A[] = "Passed element 3A",
               kPassed3B[] = "Passed element 3B", kPassed4A[] = "Passed element 4A",
               kPassed4B[] = "Passed element 4B";
// The leading spaces roughly centre each name in its 17 columns, as these fields ask for no
// centring of their own.
constexpr char kNoviceText[] = "     Novice      ", kTechText[] = "   Technician", kTechPlusText[] = " Technician Plus",
               kGeneralText[] = "     General", kAdvancedText[] = "     Advanced", kExtraText[] = "      Extra";

// One candidate's block of 19 lines, ending in a rule of 80 equals signs that parts it from the
// next. In the right-hand column each element and class has a fixed line that holds either its
// text or the X's, so blocks of different candidates can be compared line by line.
const Field<Subject> kListingBlock[] = {
    {.line = 1, .column = 12, .width = 67, .fixed = "Session Location                    Date             Element Status"},
    {.line = 2, .column = 7, .width = 25, .value = [](const Subject& x) { return sessions::exam_site(x.s, 25); }},
    {.line = 2, .column = 46, .width = 11, .value = [](const Subject& x) { return platform::format_date_long(x.s.Date); }},
    {.line = 2, .column = 64, .width = 17, .value = element_text<0, kPass, kPassed1A>},
    {.line = 3, .column = 64, .width = 17, .value = element_text<1, kPass, kPassed1B>},
    {.line = 4, .column = 64, .width = 17, .value = element_text<2, kPass, kPassed1C>},
    {.line = 5, .column = 2, .width = 3, .value = [](const Subject& x) { return number_or_blank(x.c.SeqNo, 3); }},
    {.line = 5, .column = 8, .width = 36, .value = [](const Subject& x) { return callsigns::full_name(x.c); }},
    {.line = 5, .column = 46, .width = 6, .value = [](const Subject& x) { return call_or(x.c, "NONE"); }},
    {.line = 5, .column = 64, .width = 17, .value = element_text<2, kExempt, kPhysicians>},
    {.line = 6, .column = 8, .width = 32, .value = [](const Subject& x) { return x.c.Address.str(); }},
    {.line = 6, .column = 64, .width = 17, .value = element_text<3, kPass, kPassed2>},
    {.line = 7, .column = 8, .width = 20, .value = [](const Subject& x) { return x.c.City.str(); }},
    {.line = 7, .column = 31, .width = 2, .value = [](const Subject& x) { return x.c.State.str(); }},
    {.line = 7, .column = 42, .width = 5, .value = [](const Subject& x) { return zip_or_blank(x.c.Zip); }},
    {.line = 7, .column = 64, .width = 17, .value = element_text<4, kPass, kPassed3A>},
    {.line = 8, .column = 64, .width = 17, .value = element_text<5, kPass, kPassed3B>},
    {.line = 9, .column = 20, .width = 5, .fixed = "VE #1"},
    {.line = 9, .column = 28, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE1.str(); }},
    {.line = 9, .column = 64, .width = 17, .value = element_text<6, kPass, kPassed4A>},
    {.line = 10, .column = 20, .width = 5, .fixed = "VE #2"},
    {.line = 10, .column = 28, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE2.str(); }},
    {.line = 10, .column = 64, .width = 17, .value = element_text<7, kPass, kPassed4B>},
    {.line = 11, .column = 20, .width = 5, .fixed = "VE #3"},
    {.line = 11, .column = 28, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE3.str(); }},
    {.line = 12, .column = 66, .width = 14, .fixed = "License Earned"},
    {.line = 13, .column = 8, .width = 36,
     .value = [](const Subject& x) { return std::string(x.c.Verified == "Y" ? "" : kUnverified); }},
    {.line = 13, .column = 64, .width = 17, .value = class_text<kNovice, kNoviceText>},
    {.line = 14, .column = 64, .width = 17, .value = class_text<kTech, kTechText>},
    {.line = 15, .column = 1, .width = 62, .value = [](const Subject& x) { return x.c.Notes.str(); }},
    {.line = 15, .column = 64, .width = 17, .value = class_text<kTechPlus, kTechPlusText>},
    {.line = 16, .column = 64, .width = 17, .value = class_text<kGeneral, kGeneralText>},
    {.line = 17, .column = 64, .width = 17, .value = class_text<kAdvanced, kAdvancedText>},
    {.line = 18, .column = 64, .width = 17, .value = class_text<kExtra, kExtraText>},
    {.line = 19, .column = 1, .width = 80, .value = [](const Subject&) { return std::string(80, '='); }},
};

// ---- the certificate on screen ----
template <std::size_t Element, const char* Status, const char* Text>
std::string shown_element(const Subject& x) {
  // On screen, what does not apply is left out rather than struck.
  return element_is(x, Element, Status) ? Text : "";
}
template <const char* Class, const char* Text>
std::string shown_class(const Subject& x) {
  return listed_class(x, Class) ? Text : "";
}
// The second space before the 5 puts it under the units digit of 13 and 20.
constexpr char kView1A[] = "Passed 1A,  5 wpm", kView1B[] = "Passed 1B, 13 wpm", kView1C[] = "Passed 1C, 20 wpm",
               kViewPhysicians[] = "Physicians 1C    ";
// For display only; the match against NewClass is made with kNovice and the names beside it.
constexpr char kViewNovice[] = "     NOVICE     ", kViewTech[] = "   TECHNICIAN    ", kViewTechPlus[] = " TECHNICIAN PLUS ",
               kViewGeneral[] = "     GENERAL     ", kViewAdvanced[] = "     ADVANCED    ", kViewExtra[] = "      EXTRA      ";

// The fixed text on the left starts at column 3 and its longest lines have 60 characters, so they
// end at column 62, right against the element and class column at 63; a longer line would run into
// it. The test date is the candidate's own SesDate, while the certificate and the listing print
// the session's Date.
const Field<Subject> kView[] = {
    {.line = 2, .column = 3, .width = 3, .value = [](const Subject& x) { return number_or_blank(x.c.SeqNo, 3); }},
    {.line = 2, .column = 19, .width = 32, .value = [](const Subject& x) { return std::string(x.s.Vec.trimmed()); },
     .align = Align::Centre},
    {.line = 3, .column = 10, .fixed = "CERTIFICATE OF SUCCESSFUL COMPLETION OF EXAMINATION"},
    {.line = 4, .column = 3, .fixed = "Test Site:"},
    {.line = 4, .column = 14, .width = 26, .value = [](const Subject& x) { return sessions::exam_site(x.s, 26); }},
    {.line = 4, .column = 41, .fixed = "Test Date:"},
    {.line = 4, .column = 52, .width = 8, .value = [](const Subject& x) { return platform::format_date_short(x.c.SesDate); }},
    {.line = 2, .column = 63, .width = 17, .value = shown_element<0, kPass, kView1A>},
    {.line = 3, .column = 63, .width = 17, .value = shown_element<1, kPass, kView1B>},
    {.line = 4, .column = 63, .width = 17, .value = shown_element<2, kPass, kView1C>},
    {.line = 5, .column = 63, .width = 17, .value = shown_element<2, kExempt, kViewPhysicians>},
    {.line = 6, .column = 63, .width = 17, .value = shown_element<3, kPass, kPassed2>},
    {.line = 7, .column = 63, .width = 17, .value = shown_element<4, kPass, kPassed3A>},
    {.line = 8, .column = 63, .width = 17, .value = shown_element<5, kPass, kPassed3B>},
    {.line = 9, .column = 63, .width = 17, .value = shown_element<6, kPass, kPassed4A>},
    {.line = 10, .column = 63, .width = 17, .value = shown_element<7, kPass, kPassed4B>},
    {.line = 11, .column = 63, .fixed = "NEW LICENSE CLASS"},
    {.line = 12, .column = 63, .width = 17, .value = shown_class<kNovice, kViewNovice>},
    {.line = 13, .column = 63, .width = 17, .value = shown_class<kTech, kViewTech>},
    {.line = 14, .column = 63, .width = 17, .value = shown_class<kTechPlus, kViewTechPlus>},
    {.line = 15, .column = 63, .width = 17, .value = shown_class<kGeneral, kViewGeneral>},
    {.line = 16, .column = 63, .width = 17, .value = shown_class<kAdvanced, kViewAdvanced>},
    {.line = 17, .column = 63, .width = 17, .value = shown_class<kExtra, kViewExtra>},
    {.line = 6, .column = 3, .fixed = "CREDIT for ELEMENTS PASSED"},
    {.line = 7, .column = 3, .fixed = "You have passed the telegraphy and/or written element(s)"},
    {.line = 8, .column = 3, .fixed = "indicated at right.  You will be given credit for the ...."},
    {.line = 10, .column = 3, .fixed = "LICENSE UPGRADE NOTICE"},
    {.line = 11, .column = 3, .fixed = "If you already hold a valid FCC-issued Amateur Radio license"},
    {.line = 12, .column = 3, .fixed = "this Certificate validates temporary operation with the"},
    {.line = 13, .column = 3, .fixed = "operating privileges of you new operator class (see 97.9[b])"},
    {.line = 15, .column = 3, .fixed = "THIS CERTIFICATE IS NOTE A LICENSE, PERMIT, OR ANY OTHER"},
    {.line = 16, .column = 3, .fixed = "KIND OF OPERATING AUTHORITY IN AND OF ITSELF.  THE ELEMENT"},
    {.line = 17, .column = 3, .fixed = "CREDITS AND/OR OPERATING PRIVILEGES THAT MAY BE BLAH BLAH."},
    {.line = 19, .column = 3, .width = 36, .value = [](const Subject& x) { return callsigns::full_name(x.c); }},
    {.line = 19, .column = 41, .width = 6, .value = [](const Subject& x) { return call_or(x.c, "None"); }},
    {.line = 19, .column = 49, .fixed = "VE # 1 ________________"},
    {.line = 19, .column = 74, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE1.str(); }},
    {.line = 20, .column = 3, .width = 32, .value = [](const Subject& x) { return x.c.Address.str(); }},
    {.line = 20, .column = 49, .fixed = "VE # 2 ________________"},
    {.line = 20, .column = 74, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE2.str(); }},
    {.line = 21, .column = 3, .width = 20, .value = [](const Subject& x) { return x.c.City.str(); }},
    {.line = 21, .column = 26, .width = 2, .value = [](const Subject& x) { return x.c.State.str(); }},
    {.line = 21, .column = 30, .width = 5, .value = [](const Subject& x) { return zip_or_blank(x.c.Zip); }},
    {.line = 21, .column = 49, .fixed = "VE # 3 ________________"},
    {.line = 21, .column = 74, .width = 6, .value = [](const Subject& x) { return x.c.CsceVE3.str(); }},
    {.line = 23, .column = 23, .value = [](const Subject& x) { return std::string(x.c.Verified == "Y" ? "" : kUnverified); },
     .look = Look::Blink},
    {.line = 24, .column = 1, .width = 80, .value = [](const Subject& x) { return std::string(x.c.Notes.trimmed()); },
     .align = Align::Centre, .look = Look::Bright},
};


}  // namespace

// Works from its two arguments alone, with no printer or program state, so the layout can be built
// without a print job.
Page csce_page(const store::CandidateRecord& c, const store::SessionRecord& s) {
  Page page(24);
  print::fill(page, kCertificate, Subject{c, s});
  return page;
}

void print_csce(Program& p, const store::CandidateRecord& c, print::Output& out) {
  out.set_sheet({});
  // The page length given here is 33 lines, although csce_page builds only the 24 that carry
  // fields.
  print::Document doc(out, kCertificateLines);
  // A band without lines, the same as bare_cr in CSCEDATA. CSCEALIGN begins with it too; the two
  // openings must stay alike, or the alignment page would no longer show where a certificate
  // prints.
  doc.print(Band(std::vector<std::string>{}));
  doc.print(csce_page(c, p.SES));
  doc.close();
}

// The session is not passed along: print_csce reads it from p.SES when it runs.
bool CSCE(Program& p, const store::CandidateRecord& c) { return print_appended(p, "CSCE", print_csce, c); }

// Hands over CSCE itself as the printing step, so the placeholder is printed by the same code and
// layout as a real candidate.
bool CSCETEST(Program& p) { return print_placeholder(p, "CSCE", CSCE); }

Page csce_alignment_page(const std::vector<std::string>& caption) {
  constexpr int kFormLines = 24;
  Page page(caption_line(kFormLines) + static_cast<int>(caption.size()) - 1);
  // Blank records, since the page belongs to no candidate; only the places of the fields matter.
  const store::CandidateRecord none;
  const store::SessionRecord no_session;
  print::mark(page, kCertificate, Subject{none, no_session});
  for (std::size_t i = 0; i < caption.size(); ++i) page.text(caption_line(kFormLines) + static_cast<int>(i), 1, 0, caption[i]);
  return page;
}

bool CSCEALIGN(Program& p) {
  // Selected under the name "CSCE", not the job's title "CSCE alignment", and before the caption
  // is made and the page printed.
  frame::SETDEVICE(p, "CSCE");
  // Has the same parameters as print_csce because print_appended is given either one; the
  // candidate is left unnamed as the page has no use for it, and the call below passes a blank
  // one.
  const auto page = [](Program& q, const store::CandidateRecord&, print::Output& out) {
    out.set_sheet({});
    print::Document doc(out, kCertificateLines);
    doc.print(Band(std::vector<std::string>{}));
    doc.print(csce_alignment_page(alignment_caption(q, "CSCE", "CSCE")));
    doc.close();
  };
  return print_appended(p, "CSCE alignment", page, store::CandidateRecord{});
}

Page csce_data_block(const store::CandidateRecord& c, const store::SessionRecord& s) {
  Page page(19);
  print::fill(page, kListingBlock, Subject{c, s});
  return page;
}

// Prints a block for each completed candidate with a certificate due and returns their record
// numbers, with flags for a run broken off and for output delivered. The caller should read the
// flags along with the list, since an empty list can mean that nobody qualified or that delivery
// failed.
Listing CSCEDATA(Program& p) {
  Listing listing;
  frame::PrintJob job(p, p.gPrintPort.trimmed(), frame::job_title(p, "CSCE data"));
  // Belongs to the job, so both documents below are closed off in their own scopes before
  // job.finish() is called.
  print::Output& out = job.output();
  out.set_sheet({});
  const Band bare_cr(std::vector<std::string>{});
  {
    // Kept in a scope of its own so that it has ended before the listing's document opens on the
    // same output.
    print::Document lead(out);  // a plain file name is started afresh by it
    lead.print(bare_cr);
  }
  {
    print::Document doc(out, kListingPage, bare_cr, bare_cr);
    // A record and file of its own, so the walk does not read over p.HAM, where a form may be
    // holding a candidate.
    store::OwnRecord<store::CandidateRecord> candidate(p.store, store::FileId::Victims);
    store::RecordFile& candidates = candidate.file;
    // Refers to the record that next() reads into, so it shows a different candidate after each
    // step; nothing from it may be kept by reference.
    const store::CandidateRecord& c = candidate.record;
    // The record is filled with the lowest values before set(1) places the walk, so that reading
    // starts at the front of that order.
    candidates.clear(store::Fill::Lowest);
    candidates.set(1);
    while (candidates.next()) {
      // Both flags are required: a completed candidate with no certificate due is passed over, and
      // so is one un-completed by REINCARNATE, which sets both to "N".
      if (!(c.Completed == "Y" && c.CsceState == "Y")) continue;
      doc.print(csce_data_block(c, p.SES));
      // Noted before the abort is looked at, so the block just printed is counted even when the
      // run stops there.
      listing.printed.push_back(candidates.recno());
      // Asked once after each printed block, so an abort takes effect between candidates and not
      // in the middle of a block.
      if (job.aborted()) {
        listing.aborted = true;
        break;
      }
    }
    // The closing band is left out of a run broken off, but the document is closed either way.
    if (!listing.aborted) doc.print(bare_cr);
    doc.close();
  }
  // Called after an abort as well, so delivered and aborted are independent answers.
  listing.delivered = job.finish();
  // Output that was not delivered counts as printed for nobody: with three blocks printed and a
  // failed delivery, the caller gets an empty list, not three numbers.
  if (!listing.delivered) listing.printed.clear();
  return listing;
}

Page csce_view(const store::CandidateRecord& c, const store::SessionRecord& s) {
  Page page(24);
  print::fill(page, kView, Subject{c, s});
  return page;
}

// Only framing and drawing happen here; the contents come from csce_view, which needs no screen.
void draw_csce_view(Program& p, const store::CandidateRecord& c) {
  draw_framed_view(p.screen(), csce_view(c, p.SES), 1);
}

}  // namespace koba::certificates
