/*
 * Turns one session and its candidates into the "|"-separated lines of the filing file, and writes
 * the file for a whole run. filing_block sorts the candidates into groups with filing_of: filed
 * ones become record lines, held ones become names on the session line, and the rest leave no line
 * of their own. A FilingRun takes such blocks through add, keeping error lines, session lines and
 * blocks apart, because the file wants all of one kind before the next. finish joins them behind
 * the header, and does so only if start was called first.
 */
#include "exchange/filing_data.h"

#include <algorithm>

#include <fmt/format.h>

#include "callsigns/names.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/plain_letters.h"
#include "platform/text.h"

namespace koba::exchange {

using store::CandidateRecord;
using store::SessionRecord;

namespace {

constexpr std::string_view kHolds = "HOLDS:";
// At this width a name fits on any fresh continuation line: 6 for "HOLDS:", 48 for the name and 2
// for its blank and closing mark make 56 of the 255 allowed.
constexpr std::size_t kHoldNameWidth = 48;
constexpr std::size_t kCityWidth = 10;
constexpr std::size_t kBoxWidth = 8;
constexpr std::size_t k4CWordWidth = 10;
// The post-office box patterns, in the order they are looked for.
constexpr std::string_view kBoxPatterns[] = {"PO BOX ", "POBOX ", "POB ", "PO "};


// A value as a field: in ASCII (plain_letters.h); a "|" or a control character would break the
// record, so it becomes a blank.
std::string field(std::string_view value) {
  // Folding comes first, so the loop works on single ASCII bytes. The unsigned cast keeps a byte
  // above 0x7F, where char is signed, from counting as negative and so as a control character.
  std::string out = platform::plain_letters(value);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '|' || u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}
// The same without trailing blanks (fields whose width is not given).
std::string trimmed_field(std::string_view value) { return std::string(platform::trim_right(field(value))); }

std::string filing_date(store::Long d) { return platform::ZEROIZEDATE(platform::format_date_full(d), 10); }

// Texts are cut to their widths once in ASCII, where a letter may have become two (ß, ss).
std::string city(const SessionRecord& s) {
  // Trimming comes last because the cut itself can end on a blank: "FAIRBANKS NORTH" is cut to
  // "FAIRBANKS " and goes out as "FAIRBANKS".
  return trimmed_field(platform::upper(platform::plain_letters(s.City.trimmed())).substr(0, kCityWidth));
}

std::string coordinator_code(const SessionRecord& s, std::string_view code) {
  // An empty code puts a blank in its place, so the district still starts at the second character:
  // "R" with district 03 gives "R03", no code gives " 03".
  return field(std::string(code.substr(0, 1)) + std::string(code.empty() ? " " : "") + s.CallDistrict.str());
}

bool is_none(const store::Str<8>& cls) { return cls.blank() || cls == "None"; }

// The word for item 4C: the note tagged 4C in capitals, cut to 10, then before its first comma
// and its first blank.
std::string item_4c_word(const CandidateRecord& c) {
  // "Smith, John" becomes "SMITH, JOH" by the cut and "SMITH" by the comma. Where there is no
  // comma or blank, find gives npos and substr keeps the whole text.
  std::string w = platform::upper(platform::plain_letters(callsigns::extract_note(c.Notes.view(), "4C"))).substr(0, k4CWordWidth);
  w = w.substr(0, w.find(','));
  w = w.substr(0, w.find(' '));
  return trimmed_field(w);
}

std::string item_4_letters(const CandidateRecord& c) {
  // Without an effective class the answer is "A" alone, whatever the item flags say. Otherwise "B"
  // leads and the flags follow in fixed order, so 4C and 4E give "BCE". The result is never empty,
  // which record_line relies on when it looks at the first letter.
  if (is_none(c.EffClass)) return "A";
  std::string letters = "B";
  if (c.Item4C == "Y") letters += "C";
  if (c.Item4D == "Y") letters += "D";
  if (c.Item4E == "Y") letters += "E";
  if (c.Item4F == "Y") letters += "F";
  return letters;
}

// A hold's name as the session line lists it, and the order of the list.
struct Hold {
  // The four parts serve only the sorting and stay uncut; name is the text that gets printed. All
  // are folded and in capitals, so the order agrees with what the reader sees.
  std::string last, first, mi, suffix, name;
};
Hold hold_of(const CandidateRecord& c) {
  const auto plain = [](std::string_view t) { return platform::upper(platform::plain_letters(t)); };
  return {plain(c.LastName.trimmed()), plain(c.FirstName.trimmed()), plain(c.MI.trimmed()), plain(c.Suffix.trimmed()),
          trimmed_field(plain(callsigns::full_name(c)).substr(0, kHoldNameWidth))};
}

std::vector<std::string> session_lines(const FilingSession& fs, long filed, long new_count, long passed, long failed,
                                       const std::vector<Hold>& holds) {
  const SessionRecord& s = fs.session;
  // The seventh field is the candidates without a new class: with 5 candidates and 4 new classes
  // it is 1. The four bars at the end close the failed count and leave three empty fields before
  // the hold list.
  const std::string fields = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}||||", coordinator_code(s, fs.coordinator.view()),
                                         filing_date(s.Date), city(s), field(s.State.view()), filed, new_count,
                                         s.CandCount - new_count, passed, failed);
  std::vector<std::string> lines;
  std::string line = fields;
  if (!holds.empty()) {
    line += kHolds;
    for (std::size_t i = 0; i < holds.size(); ++i) {
      if (i > 0) line += ",";
      // The 2 stands for the blank before the name and the comma or "|" after it. With 206
      // characters in the line, a name of 48 would make 256, so it opens a new line; the old one
      // already ends with its comma.
      if (line.size() + holds[i].name.size() + 2 > kMaxFilingLine) {
        lines.push_back(line);
        line = kHolds;
      }
      line += " " + holds[i].name;
    }
  }
  // This closes the last or only line. Without holds the hold field stays empty and the line ends
  // in five bars.
  lines.push_back(line + "|");
  return lines;
}

long sum(const std::array<store::Short, 8>& a) {
  long n = 0;
  for (const store::Short v : a) n += v;
  return n;
}

void append_lines(TextLines& out, const std::vector<std::string>& lines) {
  for (const auto& l : lines) out.add(l);
}

}  // namespace

SplitAddress split_address(std::string_view address) {
  // Folding has to come before the filter below, which would otherwise drop accented letters:
  // "Ñandú" must become "NANDU" first.
  const std::string capitals = platform::upper(platform::plain_letters(platform::trim_right(address)));
  std::string cleaned;
  for (const char c : capitals) {
    // Punctuation is removed, not replaced by a blank, so "P.O. Box 123" becomes "PO BOX 123" and
    // meets the first pattern.
    if (c == ' ' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) cleaned += c;
  }
  // The longer patterns must come first: "PO " also matches "PO BOX 7" and would give "BOX 7" as
  // the number.
  for (const std::string_view pattern : kBoxPatterns) {
    // At the start of the address or after a blank: "12 HIPPO ST" holds no box.
    for (std::size_t at = cleaned.find(pattern); at != std::string::npos; at = cleaned.find(pattern, at + 1)) {
      // Testing for position 0 first keeps at - 1 from running below the start. In "12 HIPPO ST"
      // the match at 6 follows a "P", so the search goes on.
      if (at == 0 || cleaned[at - 1] == ' ') {
        // Everything after the pattern counts as the box number up to its width, and whatever
        // stood before is dropped: "RT 1 PO BOX 7" gives only "7".
        const std::string box(platform::trim_right(std::string_view(cleaned).substr(at + pattern.size())));
        return {"", box.substr(0, kBoxWidth)};
      }
    }
  }
  return {std::string(platform::trim_right(cleaned)), ""};
}

Filing filing_of(const CandidateRecord& c) {
  if (is_none(c.NewClass)) return Filing::NotFiled;
  const bool signed_all = c.VeSig1 == "Y" && c.VeSig2 == "Y" && c.VeSig3 == "Y" && c.Item8 == "Y";
  // The reasons to hold are tested before the identity, so a candidate with Verified "N" and a
  // missing signature is held, not counted as unverified. "*" never reaches the last line, where
  // anything but "Y" is Unverified.
  if (!(c.Class == c.EffClass) || c.Verified == "*" || c.Item7B != 0 || !signed_all) return Filing::Held;
  return c.Verified == "Y" ? Filing::Filed : Filing::Unverified;
}

std::string class_letter(std::string_view cls) {
  const std::string_view t = platform::trim_right(cls);
  if (t.empty() || t == "None") return {};
  const std::string code = callsigns::class_code(t);
  // The first character serves only when class_code knows no letter: "TechPlus" gives "P" from its
  // code, "Xyz" gives "X".
  return field(code.empty() ? std::string(t.substr(0, 1)) : code);
}

namespace {

// The session's fields of a candidate record, the same for each of its candidates.
struct SessionFields {
  // filing_block makes these once per session and hands them to every record line, which saves
  // formatting the same dates and city for each candidate.
  std::string coordinator, receipt, date, city, state;
};

SessionFields session_fields(const SessionRecord& s, std::string_view code) {
  return {coordinator_code(s, code), filing_date(s.VecReceipt), filing_date(s.Date), city(s), field(s.State.view())};
}

std::string record_line(const CandidateRecord& c, const SessionFields& sf) {
  // field() turns a "|" or line break into a blank before split_address sees it. The split drops
  // such characters, so "5 MAIN|APT 2" would otherwise run together as "5 MAINAPT 2".
  const SplitAddress a = split_address(field(c.Address.view()));
  const std::string letters = item_4_letters(c);
  std::string line;
  line.reserve(200);
  // Field 1 is empty: the record starts with the "|" before field 2.
  auto put = [&line](std::string_view value) {
    // The value goes in unchanged, so the caller must pass text already free of "|" and control
    // characters.
    line += '|';
    line += value;
  };
  // A value as field() makes it, written straight into the line (`more` joins it to the last).
  auto put_field = [&line](std::string_view value, bool more = false) {
    if (!more) line += '|';
    const std::string plain = platform::plain_letters(value);
    for (const char c : plain) {
      const auto u = static_cast<unsigned char>(c);
      line += c == '|' || u < 0x20 || u == 0x7F ? ' ' : c;
    }
  };
  // The same without trailing blanks, as trimmed_field() makes it.
  auto put_trimmed = [&line, &put_field](std::string_view value) {
    // The loop below stops at the "|" that put_field has just written, so it cannot eat into the
    // field before or empty the line.
    put_field(value);
    while (line.back() == ' ') line.pop_back();
  };
  put_trimmed(c.Call.view());
  // Field 3 stays empty but needs its bar, or the name and all that follows would move up one
  // field. The order of these calls is the record's layout.
  put("");
  put_trimmed(callsigns::last_first_name(c));
  put(a.street);
  put(a.box);
  put(trimmed_field(platform::upper(c.City.view())));
  put_field(c.State.view());
  put(platform::format_zip(c.Zip).substr(0, 5));
  put(filing_date(c.BirthDate));
  put(letters);
  put(letters[0] == 'B' && c.Item4C == "Y" ? item_4c_word(c) : std::string());
  put(class_letter(c.Class.view()));
  put_field(c.Item6.view());
  // A record written through filing_block has "N" here, since filing_of holds every candidate with
  // item 7B; "Y" comes only from a direct call of candidate_record.
  put(c.Item7B != 0 ? "Y" : "N");
  put_field(c.Item8.view());
  put(class_letter(c.NewClass.view()));
  put(sf.receipt);
  put(sf.coordinator);
  put(sf.date);
  put(sf.city);
  put(sf.state);
  // The three signatures share field 23, so only the first writes a bar: Y, Y and N give "YYN".
  put_field(c.VeSig1.view());
  put_field(c.VeSig2.view(), true);
  put_field(c.VeSig3.view(), true);
  put(c.Elements[1] == "Exempt" || c.Elements[2] == "Exempt" ? "YYY" : "NNN");
  put_field(c.FccReview.view());
  put_field(c.VecInitials.view());
  put(sf.coordinator);
  return line;
}

}  // namespace

std::string candidate_record(const CandidateRecord& c, const SessionRecord& s, std::string_view code) {
  // filing_of is not asked here: the caller gets a line for any candidate, filed or not.
  return record_line(c, session_fields(s, code));
}

FilingBlock filing_block(const FilingSession& fs) {
  const SessionRecord& s = fs.session;
  FilingBlock b;
  // The cast on the first count makes the whole addition run in long.
  const long new_count = static_cast<long>(s.NewNovice) + s.NewTech + s.NewTechPlus + s.NewGeneral + s.NewAdvanced + s.NewExtra;
  const long passed = sum(s.ElPassed), failed = sum(s.ElFailed), taking = sum(s.ElTaking);
  b.counts_differ = passed + failed != taking;
  std::vector<Hold> holds;
  std::vector<std::string> records;
  const SessionFields sf = session_fields(s, fs.coordinator.view());
  for (const CandidateRecord& c : fs.candidates) {
    switch (filing_of(c)) {
      case Filing::Filed: records.push_back(record_line(c, sf)); break;
      case Filing::Held: holds.push_back(hold_of(c)); break;
      case Filing::Unverified: ++b.unverified; break;
      case Filing::NotFiled: break;
    }
  }
  // Candidates with the same name keep the order they came in. Records are not sorted; they follow
  // the order of the session's candidates.
  std::stable_sort(holds.begin(), holds.end(), [](const Hold& x, const Hold& y) {
    return std::tie(x.last, x.first, x.mi, x.suffix) < std::tie(y.last, y.first, y.mi, y.suffix);
  });
  b.filed = static_cast<long>(records.size());
  b.held = static_cast<long>(holds.size());
  b.session_lines = session_lines(fs, b.filed, new_count, passed, failed, holds);
  b.block = {"", fmt::format("Candidate records ({}) follow", b.filed), ""};
  b.block.insert(b.block.end(), records.begin(), records.end());
  return b;
}

std::string filing_file_name(store::Long date, std::string_view letter) {
  // Only the first character of the letter is used, and an empty one adds nothing: 10 April 1995
  // gives 950410.FCC, or 950410A.FCC with "A".
  return platform::format_yymmdd(date) + std::string(letter.substr(0, 1)) + ".FCC";
}

FilingRun::FilingRun(std::string folder, std::string name, std::string header)
    : folder_(std::move(folder)), name_(std::move(name)), header_(std::move(header)) {}

FilingRun::~FilingRun() = default;

void FilingRun::add(const FilingBlock& b) {
  // The error line goes to its own list, so it lands above all session lines and not beside the
  // session it is about. One is added per differing session, even if the text repeats.
  if (b.counts_differ) errors_.add(kCountError);
  append_lines(sessions_, b.session_lines);
  append_lines(blocks_, b.block);
  ++count_;
}

bool FilingRun::finish() {
  if (!started_) return true;
  // Clearing the flag lets one start() cover one write: a further finish() returns true at once
  // and leaves the disk alone.
  started_ = false;
  TextLines head;
  head.add(header_);
  head.add("");
  std::string all;
  all.reserve(head.bytes().size() + errors_.bytes().size() + sessions_.bytes().size() + blocks_.bytes().size());
  for (const TextLines* part : {&head, &errors_, &sessions_, &blocks_}) all += part->bytes();
  // An empty result means success; any other text is the reason and becomes the start of error_.
  const std::string e = write_whole_file(folder_, name_, all);
  if (e.empty()) return true;
  // Nothing made is lost: the lines go to scratch files of this run.
  error_ = e + ".";
  ScratchFile kept_sessions(folder_, "SEDATA"), kept_blocks(folder_, "VIDATA");
  // Error lines are kept ahead of the session lines, as in the file itself; the header is not
  // kept. If the first append fails, the second is not tried, which is why the message below asks
  // kept_sessions first.
  if (kept_sessions.append(errors_.bytes() + sessions_.bytes()) && kept_blocks.append(blocks_.bytes())) {
    error_ += " What was made is kept in " + kept_sessions.name() + " and " + kept_blocks.name() + ".";
  } else {
    error_ += " It could not be kept either (" + (kept_sessions.ok() ? kept_blocks.error() : kept_sessions.error()) + ").";
    // A part kept in one of them, or an empty one, keeps nothing.
    kept_sessions.discard();
    kept_blocks.discard();
  }
  return false;
}

}  // namespace koba::exchange
