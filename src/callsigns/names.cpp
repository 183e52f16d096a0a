/*
 * Builds the names and class names that other code writes out, and picks tagged values from notes.
 * The work is done by functions that take their input as arguments; FULLNAME and EXTRACTNOTE only
 * choose which program buffer or argument to pass them. The one file access is the lookup of a
 * registered examiner, which uses a record of its own.
 */
#include "callsigns/names.h"

#include "platform/names.h"
#include "platform/text.h"

namespace koba::callsigns {

namespace {

// "VOID-" repeated to a field's full width.
std::string voided(std::size_t width) {
  // The last repeat may overshoot and is cut: width 16 builds 20 characters and keeps
  // VOID-VOID-VOID-V.
  std::string out;
  while (out.size() < width) out += "VOID-";
  return out.substr(0, width);
}

// Long names and one-letter codes of the classes, in one table.
struct ClassName {
  std::string_view cls, long_name, code;
};
constexpr ClassName kClassNames[] = {
    {"None", "None", ""},        {"Novice", "Novice", "N"},     {"Tech", "Technician", "T"},
    {"TechPlus", "Technician Plus", "P"}, {"General", "General", "G"}, {"Advanced", "Advanced", "A"},
    {"Extra", "Amateur Extra", "E"},
};

// Trailing blanks are ignored but case counts. Blank or unknown text gives nullptr, which both
// callers must handle.
const ClassName* find_class(std::string_view cls) {
  cls = platform::trim_right(cls);
  for (const auto& c : kClassNames) {
    if (c.cls == cls) return &c;
  }
  return nullptr;
}

}  // namespace

std::string full_name(const store::CandidateRecord& c) {
  return platform::person_name(c.FirstName.trimmed(), c.MI.trimmed(), c.LastName.trimmed(), c.Suffix.trimmed());
}

std::string full_name(const store::ExaminerRecord& e) {
  return platform::person_name(e.FirstName.trimmed(), e.MI.trimmed(), e.LastName.trimmed(), e.Suffix.trimmed());
}

std::string void_signature_name() { return platform::person_name(voided(16), "X", voided(20), voided(4)); }

std::string long_class_name(std::string_view cls) {
  const ClassName* c = find_class(cls);
  if (c != nullptr) return std::string(c->long_name);
  // A class missing from the table is given back as it stands, without trailing blanks, while
  // class_code gives blank for it.
  return platform::trim_right(cls).empty() ? "None" : std::string(platform::trim_right(cls));
}

std::string last_first_name(const store::CandidateRecord& c) {
  return platform::upper(c.LastName.trimmed()) + ", " + platform::upper(c.FirstName.trimmed());
}

std::string class_code(std::string_view cls) {
  const ClassName* c = find_class(cls);
  return c != nullptr ? std::string(c->code) : std::string();
}

std::string extract_note(std::string_view notes, std::string_view tag) {
  const std::string wanted = platform::upper(platform::trim_right(tag));
  if (wanted.empty()) return {};
  // Only the tag is raised to capitals, so 4c in the notes is not found. Each search starts after
  // the previous match, so blanks around the "=" do no harm: in 4C="X" the tag is at 0, "=" at 2
  // and the quotes at 3 and 5, which leaves the one character at 4.
  const auto at = notes.find(wanted);
  if (at == std::string_view::npos) return {};
  const auto equals = notes.find('=', at + 1);
  if (equals == std::string_view::npos) return {};
  const auto open = notes.find('"', equals + 1);
  if (open == std::string_view::npos) return {};
  const auto close = notes.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(notes.substr(open + 1, close - open - 1));
}

std::string FULLNAME(frame::Program& p, Name name, std::string_view argument) {
  switch (name) {
    case Name::Candidate: return full_name(p.HAM);
    case Name::HistoryRecord: return full_name(p.VIC);
    case Name::Examiner: return full_name(p.VES);
    case Name::RegisteredExaminer: {
      // Tested before the lookup, so a voided signature needs no register record.
      if (platform::trim_right(argument) == kVoidSignature) return void_signature_name();
      store::OwnRecord<store::ExaminerRecord> examiner(p.store, store::FileId::VeInfo);
      // The call sign must be in the record before get, which searches by it.
      examiner.record.Call = std::string(platform::trim_right(argument));
      // Not registered (or not readable): a blank name, never the examiner read before.
      return examiner.file.get(1) ? full_name(examiner.record) : std::string();
    }
    case Name::LongClass: return long_class_name(argument);
    case Name::LastFirst: return last_first_name(p.HAM);
    case Name::ClassCode: return class_code(argument);
  }
  return {};
}

std::string EXTRACTNOTE(frame::Program& p, std::string_view tag) { return extract_note(p.HAM.Notes.view(), tag); }

}  // namespace koba::callsigns
