#include "exchange/session_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "callsigns/call_rules.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "exchange/text_files.h"
#include "print/document.h"

namespace koba::exchange {

using platform::pad_text;
using platform::trim;
using store::CandidateRecord;
using store::Str;

namespace {

// ---- writing ----

// A character made harmless to the line structure: a control character (a line break) becomes
// a blank, and inside a quoted field a double quote becomes an apostrophe.
enum class Quoted : std::uint8_t { Yes, No };
constexpr char harmless(char c, Quoted quoted) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return ' ';
  return quoted == Quoted::Yes && c == '"' ? '\'' : c;
}
// The same as tables, one per kind of field, for the bulk of the text.
using CharTable = std::array<char, 256>;
constexpr CharTable harmless_table(Quoted quoted) {
  CharTable t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = harmless(static_cast<char>(i), quoted);
  return t;
}
constexpr CharTable kHarmlessQuoted = harmless_table(Quoted::Yes), kHarmlessRaw = harmless_table(Quoted::No);

// A line of the file built field by field, from left to right. The characters gather in a
// buffer of the line's own and go to the file's bytes in one piece (a longer line in several).
class Line {
 public:
  explicit Line(TextLines& file) : file_(file), text_(file.buffer()), start_(file.begin_line()) {}
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  // A quoted field: the value padded to its width between double quotes.
  template <std::size_t N>
  Line& q(const Str<N>& s) {
    put_char('"');
    put(s.view(), Quoted::Yes);
    put_char('"');
    return *this;
  }
  // A field of fixed width written as stored (letters, flags, calls, elements).
  template <std::size_t N>
  Line& raw(const Str<N>& s) {
    put(s.view(), Quoted::No);
    return *this;
  }
  Line& raw(std::string_view v) {
    put(v, Quoted::No);
    return *this;
  }
  Line& text(std::string_view t) {
    room(t.size());
    std::memcpy(at_, t.data(), t.size());
    at_ += t.size();
    return *this;
  }
  Line& blank() {
    put_char(' ');
    return *this;
  }
  Line& calls(const store::Call& a, const store::Call& b, const store::Call& c) { return raw(a).raw(b).raw(c); }
  // A whole number of at least `width` digits, right-aligned with `fill` (0 or more).
  Line& number(unsigned long long value, int width, char fill = '0') {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    room(static_cast<std::size_t>(std::max(n, width)));
    for (int i = n; i < width; ++i) *at_++ = fill;
    while (n > 0) *at_++ = digits[--n];
    return *this;
  }
  // mm/dd/yy, the month's leading zero as a blank; a date of 0 as blanks around the "/".
  Line& date(store::Long day) {
    if (day == 0) return text("  /  /  ");
    const platform::Ymd d = platform::ymd_from_day(day);
    return number(static_cast<unsigned>(d.month), 2, ' ').text("/").number(static_cast<unsigned>(d.day), 2).text("/")
        .number(static_cast<unsigned>(d.year % 100), 2);
  }
  // "$" and the amount with two decimals, right-aligned in the amount's width.
  Line& money(double amount) {
    const long long cents = std::llround(amount * 100.0);
    const unsigned long long whole = static_cast<unsigned long long>(cents < 0 ? -cents : cents);
    int length = 4 + (cents < 0 ? 1 : 0);  // d.dd
    for (unsigned long long w = whole / 100; w >= 10; w /= 10) ++length;
    put_char('$');
    for (int i = length; i < kLayout2MoneyWidth - 1; ++i) put_char(' ');
    if (cents < 0) put_char('-');
    return number(whole / 100, 1).text(".").number(whole % 100, 2);
  }
  // Five digits with leading zeros.
  Line& zip(store::Long z) { return number(static_cast<unsigned>(std::clamp<store::Long>(z, 0, 99'999)), 5); }
  // (nnn)nnn-nnnn, in 13 characters (a number of more than 10 digits is cut there).
  Line& phone(store::Phone n) {
    char digits[24];
    int length = 0;
    for (auto v = static_cast<unsigned long long>(n < 0 ? -n : n); v > 0 || length < 10; v /= 10) {
      digits[length++] = static_cast<char>('0' + v % 10);
    }
    char out[32];
    int k = 0;
    out[k++] = '(';
    for (int i = length - 1; i >= 0; --i) {
      if (i == 6) out[k++] = ')';
      if (i == 3) out[k++] = '-';
      out[k++] = digits[i];
    }
    return text(std::string_view(out, 13));
  }
  Line& two_digits(store::Short n) { return number(static_cast<unsigned>(std::clamp<store::Short>(n, 0, 99)), 2); }
  void done() {
    flush();
    file_.end_line(start_);
  }

 private:
  // Makes room for n more characters in the buffer (handing what it holds to the file first).
  void room(std::size_t n) {
    if (static_cast<std::size_t>(buffer_.end() - at_) >= n) return;
    flush();
    if (n > buffer_.size()) throw std::logic_error("a field wider than a line's buffer");
  }
  void flush() {
    text_.append(buffer_.data(), static_cast<std::size_t>(at_ - buffer_.data()));
    at_ = buffer_.data();
  }
  void put_char(char c) {
    room(1);
    *at_++ = c;
  }
  void put(std::string_view v, Quoted quoted) {
    const CharTable& table = quoted == Quoted::Yes ? kHarmlessQuoted : kHarmlessRaw;
    room(v.size());
    for (const char c : v) *at_++ = table[static_cast<unsigned char>(c)];
  }
  TextLines& file_;
  std::string& text_;
  std::size_t start_;
  std::array<char, 512> buffer_;
  char* at_ = buffer_.data();
};

// A line of its own: the memo's trailing blanks would be left out of it anyway.
void note_line(TextLines& file, const store::Memo& m) { Line(file).raw(m.trimmed()).done(); }

void session_line(TextLines& file, const store::SessionRecord& s) {
  Line(file)
      .date(s.Date).raw(s.Letter).blank()
      .q(s.City).blank().q(s.State).blank().q(s.Sponsor).blank().q(s.Vec).blank().q(s.CallDistrict).blank()
      .q(s.Liaison).blank().q(s.HistoryDeleted).blank()
      .money(s.Fee).blank().money(s.Retained).blank()
      .number(s.SeqMax, 3, ' ').blank().number(static_cast<unsigned>(std::clamp<store::Short>(s.Slots, 0, kMaxSlots)), 2, ' ')
      .blank().calls(s.CsceVE1, s.CsceVE2, s.CsceVE3).calls(s.VE610_1, s.VE610_2, s.VE610_3).blank()
      .date(s.VecReceipt)
      .done();
}

void slot_line(TextLines& file, const store::SessionRecord& s, std::size_t i) {
  Line(file)
      .text(platform::format_time_hhmm(s.SlotTime[i])).blank().raw(s.SlotStatus[i]).blank()
      .two_digits(s.SlotPreset[i]).blank().two_digits(s.SlotWpm[i]).blank().two_digits(s.SlotMax[i])
      .done();
}

// Name and address as examiners and candidates both carry them: seven quoted fields and the ZIP.
template <class Person>
Line& name_and_address(Line& l, const Person& r) {
  return l.q(r.FirstName).blank().q(r.MI).blank().q(r.LastName).blank().q(r.Suffix).blank().q(r.Address).blank()
      .q(r.City).blank().q(r.State).blank().zip(r.Zip);
}

void examiner_line(TextLines& file, const SessionExaminer& e) {
  const store::ExaminerRecord& v = e.record;
  Line l(file);
  name_and_address(l, v)
      .blank().phone(v.HomePhone).blank().phone(v.WorkPhone).blank()
      .q(v.Call).blank().q(e.session_class).blank().date(v.VeTill).blank().date(v.LicTill)
      .done();
}

void candidate_line1(TextLines& file, const CandidateRecord& c) {
  Line l(file);
  l.number(c.SeqNo, 3).blank().number(c.Attempt, 3).blank();
  name_and_address(l, c)
      .blank().phone(c.NightPhone).blank().phone(c.DayPhone).blank().date(c.BirthDate).blank()
      .q(c.Call).blank().q(c.Class).blank().q(c.EffClass).blank().q(c.NewClass)
      .done();
}

void candidate_line2(TextLines& file, const CandidateRecord& c) {
  Line l(file);
  l.text("    ").raw(c.CsceState).raw(c.Verified).raw(c.Completed).raw(c.Req610).blank()
      .raw(c.Item4C).raw(c.Item4D).raw(c.Item4E).raw(c.Item4F).raw(c.Item6).blank()
      .raw(c.Item8).raw(c.VeSig1).raw(c.VeSig2).raw(c.VeSig3).raw(c.FccReview).raw(c.VecInitials).blank()
      .date(c.Item7B).blank().money(c.FeePaid).blank()
      .calls(c.CsceVE1, c.CsceVE2, c.CsceVE3).calls(c.VE610_1, c.VE610_2, c.VE610_3).blank();
  for (const auto& e : c.Elements) l.raw(e);
  l.done();
}

// ---- reading ----

// The fields of one line, read from left to right.
class Fields {
 public:
  explicit Fields(std::string_view line) : line_(line) {}

  // The next `width` characters; blanks past the end of the line (its trailing blanks were left
  // out when it was written).
  std::string take(std::size_t width) {
    std::string out = pos_ < line_.size() ? std::string(line_.substr(pos_, width)) : std::string();
    pos_ = std::min(line_.size(), pos_ + width);
    out.resize(width, ' ');
    return out;
  }
  // The blank between two fields.
  void blank() {
    if (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  }
  // A quoted field of `width` characters: from the next double quote to its closing quote. A
  // value padded to its width closes exactly after it, which also carries a value holding a
  // double quote (files of older versions did not replace them); otherwise the next quote
  // closes it.
  std::string quoted(std::size_t width) {
    const std::size_t open = line_.find('"', pos_);
    if (open == std::string_view::npos) {
      pos_ = line_.size();
      return {};
    }
    const std::size_t close_at_width = open + 1 + width;
    if (close_at_width < line_.size() && line_[close_at_width] == '"' &&
        (close_at_width + 1 == line_.size() || line_[close_at_width + 1] == ' ')) {
      pos_ = close_at_width + 1;
      return std::string(line_.substr(open + 1, width));
    }
    const std::size_t close = line_.find('"', open + 1);
    const std::size_t end = close == std::string_view::npos ? line_.size() : close;
    pos_ = close == std::string_view::npos ? line_.size() : close + 1;
    return std::string(line_.substr(open + 1, end - open - 1));
  }
  // The characters up to the next blank.
  std::string word() {
    const std::size_t end = std::min(line_.find(' ', pos_), line_.size());
    std::string out = pos_ < line_.size() ? std::string(line_.substr(pos_, end - pos_)) : std::string();
    pos_ = std::max(pos_, end);
    return out;
  }
  // An amount: "$", blanks and the amount, however many digits it has (the first layout had no
  // room for two digits before the point, so such a file may carry more than its width).
  double money() {
    if (pos_ < line_.size() && line_[pos_] == '$') ++pos_;
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    const std::string text = word();
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || std::fabs(value) > 1e7) return 0;
    return std::round(value * 100.0) / 100.0;
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

// A whole number; 0 when the text is not one.
long number(std::string_view text) {
  text = trim(text);
  long value = 0;
  if (text.empty() || text.size() > 9) return 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

template <class T>
T within(long value, long low, long high) {
  return static_cast<T>(std::clamp(value, low, high));
}

// A count line: digits only (blanks around them allowed).
std::optional<long> count(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return number(t);
}

store::Long any_date(std::string_view text) { return platform::parse_date(text).value_or(0); }
store::Long any_time(std::string_view text) { return platform::parse_time(text).value_or(0); }

store::Phone phone_number(std::string_view text) {
  store::Phone n = 0;
  int digits = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    if (++digits > 11) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

void read_session_line(std::string_view line, store::SessionRecord& s, long& slots) {
  Fields f(line);
  s.Date = any_date(f.take(8));
  s.Letter = f.take(1);
  s.City = f.quoted(32);
  s.State = f.quoted(2);
  s.Sponsor = f.quoted(32);
  s.Vec = f.quoted(32);
  s.CallDistrict = f.quoted(2);
  s.Liaison = f.quoted(6);
  s.HistoryDeleted = f.quoted(1);
  f.blank();
  s.Fee = f.money();
  f.blank();
  s.Retained = f.money();
  f.blank();
  s.SeqMax = within<store::Byte>(number(f.take(3)), 0, 255);
  f.blank();
  slots = number(f.take(2));
  f.blank();
  for (store::Call* c : {&s.CsceVE1, &s.CsceVE2, &s.CsceVE3, &s.VE610_1, &s.VE610_2, &s.VE610_3}) *c = f.take(6);
  f.blank();
  s.VecReceipt = any_date(f.take(8));
}

void read_slot_line(std::string_view line, store::SessionRecord& s, std::size_t i) {
  Fields f(line);
  s.SlotTime[i] = any_time(f.take(5));
  f.blank();
  const std::string status = f.take(1);
  s.SlotStatus[i] = status == "O" || status == "K" ? status : "C";
  for (std::array<store::Short, 16>* a : {&s.SlotPreset, &s.SlotWpm, &s.SlotMax}) {
    f.blank();
    (*a)[i] = within<store::Short>(number(f.word()), 0, 99);
  }
}

template <class Person>
void read_name_and_address(Fields& f, Person& r) {
  r.FirstName = f.quoted(16);
  r.MI = f.quoted(1);
  r.LastName = f.quoted(20);
  r.Suffix = f.quoted(4);
  r.Address = f.quoted(32);
  r.City = f.quoted(20);
  r.State = f.quoted(2);
  f.blank();
  r.Zip = within<store::Long>(number(f.take(5)), 0, 99'999);
}

void read_examiner(std::string_view line, std::string_view notes, SessionExaminer& e) {
  store::ExaminerRecord& v = e.record;
  v = store::ExaminerRecord{};
  Fields f(line);
  read_name_and_address(f, v);
  f.blank();
  v.HomePhone = phone_number(f.take(13));
  f.blank();
  v.WorkPhone = phone_number(f.take(13));
  v.Call = trim(f.quoted(6));
  e.session_class = f.quoted(8);
  v.Class = e.session_class;
  f.blank();
  v.VeTill = any_date(f.take(8));
  f.blank();
  v.LicTill = any_date(f.take(8));
  v.Notes = notes;
}

void read_candidate(std::string_view line1, std::string_view line2, std::string_view notes, store::Long today,
                    CandidateRecord& c) {
  c = CandidateRecord{};
  Fields a(line1);
  c.SeqNo = within<store::Byte>(number(a.take(3)), 0, 255);
  a.blank();
  c.Attempt = within<store::Byte>(number(a.take(3)), 0, 255);
  read_name_and_address(a, c);
  a.blank();
  c.NightPhone = phone_number(a.take(13));
  a.blank();
  c.DayPhone = phone_number(a.take(13));
  a.blank();
  c.BirthDate = past_date(a.take(8), today);
  c.Call = trim(a.quoted(6));
  c.Class = a.quoted(8);
  c.EffClass = a.quoted(8);
  c.NewClass = a.quoted(8);

  Fields b(line2);
  (void)b.take(4);
  for (store::Flag* flag : {&c.CsceState, &c.Verified, &c.Completed, &c.Req610}) *flag = b.take(1);
  b.blank();
  for (store::Flag* flag : {&c.Item4C, &c.Item4D, &c.Item4E, &c.Item4F, &c.Item6}) *flag = b.take(1);
  b.blank();
  for (store::Flag* flag : {&c.Item8, &c.VeSig1, &c.VeSig2, &c.VeSig3, &c.FccReview}) *flag = b.take(1);
  c.VecInitials = b.take(3);
  b.blank();
  c.Item7B = any_date(b.take(8));
  b.blank();
  c.FeePaid = b.money();
  b.blank();
  for (store::Call* call : {&c.CsceVE1, &c.CsceVE2, &c.CsceVE3, &c.VE610_1, &c.VE610_2, &c.VE610_3}) *call = b.take(6);
  b.blank();
  for (auto& e : c.Elements) e = b.take(8);
  c.Notes = notes;
}

// The lines of a text: ended by LF (the CR before it is a blank by now, and trailing blanks are
// no part of a line); a last line may lack its end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    lines.push_back(platform::trim_right(text.substr(0, lf)));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace

std::string session_file_name(store::Long date, std::string_view letter) {
  return platform::format_yymmdd(date) + std::string(letter.substr(0, 1)) + ".KOB";
}

std::string session_file_bytes(const SessionContents& c, std::string_view version, store::Long release_date) {
  TextLines file;
  file.buffer().reserve(1024 + c.examiners.size() * 400 + c.candidates.size() * 700);
  file.add(print::version_line(version, release_date, std::string(kSessionFileKind) + std::string(kLayout2Mark)));
  session_line(file, c.session);
  const auto slots = static_cast<std::size_t>(std::clamp<store::Short>(c.session.Slots, 0, kMaxSlots));
  for (std::size_t i = 0; i < slots; ++i) slot_line(file, c.session, i);
  file.add(std::to_string(c.examiners.size()));
  for (const SessionExaminer& e : c.examiners) {
    examiner_line(file, e);
    note_line(file, e.record.Notes);
  }
  file.add(std::to_string(c.candidates.size()));
  for (const CandidateRecord& cand : c.candidates) {
    candidate_line1(file, cand);
    candidate_line2(file, cand);
    note_line(file, cand.Notes);
  }
  return file.take();
}

store::Long past_date(std::string_view text, store::Long today) {
  const store::Long d = any_date(text);
  if (d == 0 || d <= today) return d;
  const std::string_view year = trim(text.substr(std::min(text.size(), text.find_last_of('/') + 1)));
  if (year.size() > 2) return d;
  const platform::Ymd ymd = platform::ymd_from_day(d);
  const int day = platform::valid_ymd(ymd.year - 100, ymd.month, ymd.day) ? ymd.day : 28;  // 29 February
  return platform::day_from_ymd(ymd.year - 100, ymd.month, day);
}

ReadSessionFile read_session_file(std::string_view text, std::string_view name, store::Long today) {
  ReadSessionFile r;
  const std::string file(name);
  auto refuse = [&](std::string why) {
    r.contents.reset();
    r.refusal = std::move(why);
    return r;
  };
  // Control characters (NUL, a bare CR) are no part of any value: they read as blanks.
  std::string clean(text);
  for (char& ch : clean) {
    const auto u = static_cast<unsigned char>(ch);
    if (ch != '\n' && (u < 0x20 || u == 0x7F)) ch = ' ';
  }
  const std::vector<std::string_view> lines = split_lines(clean);
  if (lines.empty()) return refuse(file + " is empty.");
  // The header tells the layouts apart.
  const std::string_view header = lines[0];
  const std::size_t kind = header.find(kSessionFileKind);
  if (header.substr(0, 2) != "!!" || kind == std::string_view::npos) return refuse(file + " is not a session file.");
  const std::string_view rest = trim(header.substr(kind + kSessionFileKind.size()));
  if (rest.empty()) {
    r.layout = 1;
  } else if (rest == kLayout2Mark) {
    r.layout = 2;
  } else {
    return refuse(file + " is of a layout this version cannot read.");
  }

  std::size_t at = 1;  // the next line
  auto left = [&] { return lines.size() - at; };
  auto next = [&]() -> std::string_view { return at < lines.size() ? lines[at++] : std::string_view(); };
  auto ends_early = [&](long read, long announced, std::string_view what) {
    return refuse(fmt::format("{} ends after {} of the {} {} it announces.", file, read, announced, what));
  };
  auto not_a_count = [&](std::string_view what) {
    return refuse(fmt::format("{}, line {}: not the number of {}.", file, at, what));
  };

  SessionContents c;
  if (left() == 0) return refuse(file + " ends after its first line.");
  long announced_slots = 0;
  read_session_line(next(), c.session, announced_slots);
  const long slots = std::clamp(announced_slots, 0L, static_cast<long>(kMaxSlots));
  if (announced_slots > kMaxSlots) {
    r.notices.push_back(fmt::format("The file gives {} code slots; {} were kept.", announced_slots, kMaxSlots));
  }
  for (long i = 0; i < std::max(0L, announced_slots); ++i) {
    if (left() == 0) return ends_early(i, announced_slots, "code slots");
    const std::string_view line = next();
    if (i < slots) read_slot_line(line, c.session, static_cast<std::size_t>(i));
  }
  c.session.Slots = static_cast<store::Short>(slots);
  for (long i = slots; i < kMaxSlots; ++i) c.session.SlotStatus[static_cast<std::size_t>(i)] = "C";

  const std::optional<long> examiners = count(next());
  if (!examiners) return not_a_count("examiners");
  std::set<std::string> calls_seen;
  long unusable = 0, beyond = 0;
  for (long i = 0; i < *examiners; ++i) {
    if (left() < 2) return ends_early(i, *examiners, "examiners");
    const std::string_view line = next();
    const std::string_view notes = next();
    SessionExaminer e;
    read_examiner(line, notes, e);
    const std::string call(e.record.Call.trimmed());
    if (call.empty() || !callsigns::valid_us_call(call) || !calls_seen.insert(call).second) {
      ++unusable;
    } else if (static_cast<int>(c.examiners.size()) >= kMaxSessionExaminers) {
      ++beyond;
    } else {
      c.examiners.push_back(std::move(e));
    }
  }
  if (unusable > 0) {
    r.notices.push_back(fmt::format("{} examiner(s) left out: no valid call sign, or named twice.", unusable));
  }
  if (beyond > 0) {
    r.notices.push_back(fmt::format("The first {} examiners were kept; {} more could not be.", kMaxSessionExaminers, beyond));
  }
  std::sort(c.examiners.begin(), c.examiners.end(),
            [](const SessionExaminer& a, const SessionExaminer& b) { return a.record.Call < b.record.Call; });

  const std::optional<long> candidates = count(next());
  if (!candidates) return not_a_count("candidates");
  c.candidates.reserve(static_cast<std::size_t>(std::min(*candidates, static_cast<long>(left() / 2 + 1))));
  for (long i = 0; i < *candidates; ++i) {
    // The file's very last line, an empty note, may have been left off.
    const bool last_note_missing = i + 1 == *candidates && left() == 2;
    if (left() < 3 && !last_note_missing) return ends_early(i, *candidates, "candidates");
    const std::string_view line1 = next();
    const std::string_view line2 = next();
    const std::string_view notes = next();
    CandidateRecord cand;
    read_candidate(line1, line2, notes, today, cand);
    cand.SesDate = c.session.Date;
    cand.SesLetter = c.session.Letter;
    c.candidates.push_back(cand);
  }
  long extra = 0;
  while (left() > 0) extra += trim(next()).empty() ? 0 : 1;
  if (extra > 0) r.notices.push_back(fmt::format("{} line(s) after the last candidate were not read.", extra));
  r.contents = std::move(c);
  return r;
}

}  // namespace koba::exchange
