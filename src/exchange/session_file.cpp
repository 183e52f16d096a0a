#include "exchange/session_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <stdexcept>

#include <fmt/format.h>

#include "callsigns/call_rules.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "exchange/text_files.h"
#include "print/document.h"
#include "print/encoding.h"
#include "platform/utf8.h"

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
  // `money_width`: the characters of an amount, "$" included (the layout's).
  explicit Line(TextLines& file, int money_width = kLayout2MoneyWidth)
      : file_(file), text_(file.buffer()), start_(file.begin_line()), money_width_(money_width) {}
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
    for (int i = length; i < money_width_ - 1; ++i) put_char(' ');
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
  // The inner loop of the whole file, made part of each field's writing.
  [[gnu::always_inline]] void put(std::string_view v, Quoted quoted) {
    const CharTable& table = quoted == Quoted::Yes ? kHarmlessQuoted : kHarmlessRaw;
    room(v.size());
    for (const char c : v) *at_++ = table[static_cast<unsigned char>(c)];
  }
  TextLines& file_;
  std::string& text_;
  std::size_t start_;
  int money_width_;
  std::array<char, 512> buffer_;
  char* at_ = buffer_.data();
};

// A line of its own: the memo's trailing blanks would be left out of it anyway. The first layout
// carries the first 255 characters.
void note_line(TextLines& file, const store::Memo& m, int layout) {
  Line(file).raw(layout == 1 ? platform::first_chars(m.trimmed(), kLayout1NoteLength) : m.trimmed()).done();
}

// ---- reading ----

// The fields of one line, read from left to right.
class Fields {
 public:
  // `today` bounds the birth dates read from the line.
  explicit Fields(std::string_view line, store::Long today = 0) : line_(line), today_(today) {}
  [[nodiscard]] store::Long today() const { return today_; }

  // The next `width` characters; blanks past the end of the line (its trailing blanks were left
  // out when it was written).
  std::string take(std::size_t width) {
    const std::string_view got = platform::first_chars(rest(), width);
    pos_ += got.size();
    std::string out(got);
    const std::size_t chars = got.size() == width ? width : platform::char_count(got);
    out.append(width - chars, ' ');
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
    const std::size_t close_at_width = open + 1 + platform::first_chars(line_.substr(open + 1), width).size();
    if (close_at_width < line_.size() && line_[close_at_width] == '"' &&
        (close_at_width + 1 == line_.size() || line_[close_at_width + 1] == ' ')) {
      pos_ = close_at_width + 1;
      return std::string(line_.substr(open + 1, close_at_width - open - 1));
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
  [[nodiscard]] std::string_view rest() const { return pos_ < line_.size() ? line_.substr(pos_) : std::string_view(); }
  std::string_view line_;
  std::size_t pos_ = 0;
  store::Long today_;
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

// ---- the lines' fields ----

// A field of a line, from the member of the record R it carries: how it is written into the line
// and how it is read back from one. Each line is a table of its fields, from left to right, that
// the writer and the reader both go through, so that the two cannot disagree on a width.
template <class R>
struct FileField {
  void (*write)(Line&, const R&) = nullptr;
  void (*read)(Fields&, R&) = nullptr;
};

template <class T>
struct MemberOf;
template <class R, class V>
struct MemberOf<V R::*> {
  using Record = R;
  using Value = V;
};
template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::Record;

// The width of a text member, or of each text of an array member.
template <class T>
struct WidthOf;
template <std::size_t N>
struct WidthOf<Str<N>> : std::integral_constant<std::size_t, N> {};
template <class T, std::size_t K>
struct WidthOf<std::array<T, K>> : WidthOf<T> {};
template <auto M>
constexpr std::size_t kWidth = WidthOf<typename MemberOf<decltype(M)>::Value>::value;

// The blank between two fields.
template <class R>
constexpr FileField<R> blank{[](Line& l, const R&) { l.blank(); }, [](Fields& f, R&) { f.blank(); }};

// A text between double quotes, padded to its width.
template <auto M>
constexpr FileField<RecordOf<M>> quoted{[](Line& l, const RecordOf<M>& r) { l.q(r.*M); },
                                        [](Fields& f, RecordOf<M>& r) { r.*M = f.quoted(kWidth<M>); }};
// The same for a call sign, read without the blanks around it.
template <auto M>
constexpr FileField<RecordOf<M>> quoted_call{[](Line& l, const RecordOf<M>& r) { l.q(r.*M); },
                                             [](Fields& f, RecordOf<M>& r) { r.*M = trim(f.quoted(kWidth<M>)); }};

// A text of fixed width as stored (letters, flags, call signs); or each text of an array.
template <auto M>
constexpr FileField<RecordOf<M>> raw{[](Line& l, const RecordOf<M>& r) { l.raw(r.*M); },
                                     [](Fields& f, RecordOf<M>& r) { r.*M = f.take(kWidth<M>); }};
template <auto M>
constexpr FileField<RecordOf<M>> raw_each{[](Line& l, const RecordOf<M>& r) {
                                            for (const auto& e : r.*M) l.raw(e);
                                          },
                                          [](Fields& f, RecordOf<M>& r) {
                                            for (auto& e : r.*M) e = f.take(kWidth<M>);
                                          }};

// Up to eight blanks that the reader passes over.
template <class R, std::size_t N>
  requires(N <= 8)
constexpr FileField<R> filler{[](Line& l, const R&) { l.text(std::string_view("        ", N)); },
                              [](Fields& f, R&) { (void)f.take(N); }};

// mm/dd/yy (a date that does not read as one is 0); a birth date is never after today.
template <auto M>
constexpr FileField<RecordOf<M>> date{[](Line& l, const RecordOf<M>& r) { l.date(r.*M); },
                                      [](Fields& f, RecordOf<M>& r) { r.*M = any_date(f.take(8)); }};
template <auto M>
constexpr FileField<RecordOf<M>> birth_date{[](Line& l, const RecordOf<M>& r) { l.date(r.*M); },
                                            [](Fields& f, RecordOf<M>& r) { r.*M = past_date(f.take(8), f.today()); }};
// hh:mm.
template <auto M>
constexpr FileField<RecordOf<M>> time{[](Line& l, const RecordOf<M>& r) { l.text(platform::format_time_hhmm(r.*M)); },
                                      [](Fields& f, RecordOf<M>& r) { r.*M = any_time(f.take(5)); }};
// "$" and the amount in layout 2's width; read in either layout's.
template <auto M>
constexpr FileField<RecordOf<M>> money{[](Line& l, const RecordOf<M>& r) { l.money(r.*M); },
                                       [](Fields& f, RecordOf<M>& r) { r.*M = f.money(); }};
template <auto M>
constexpr FileField<RecordOf<M>> zip{[](Line& l, const RecordOf<M>& r) { l.zip(r.*M); },
                                     [](Fields& f, RecordOf<M>& r) { r.*M = within<store::Long>(number(f.take(5)), 0, 99'999); }};
template <auto M>
constexpr FileField<RecordOf<M>> phone{[](Line& l, const RecordOf<M>& r) { l.phone(r.*M); },
                                       [](Fields& f, RecordOf<M>& r) { r.*M = phone_number(f.take(13)); }};
// A byte-sized number in three digits, filled on the left with Fill.
template <auto M, char Fill>
constexpr FileField<RecordOf<M>> three_digits{[](Line& l, const RecordOf<M>& r) { l.number(r.*M, 3, Fill); },
                                              [](Fields& f, RecordOf<M>& r) {
                                                r.*M = within<store::Byte>(number(f.take(3)), 0, 255);
                                              }};
// Two digits, 00 to 99; read up to the next blank.
template <auto M>
constexpr FileField<RecordOf<M>> two_digits{[](Line& l, const RecordOf<M>& r) { l.two_digits(r.*M); },
                                            [](Fields& f, RecordOf<M>& r) {
                                              r.*M = within<store::Short>(number(f.word()), 0, 99);
                                            }};

template <class R, std::size_t... N>
constexpr std::array<FileField<R>, (N + ...)> join(const std::array<FileField<R>, N>&... parts) {
  std::array<FileField<R>, (N + ...)> out{};
  auto at = out.begin();
  ((at = std::copy(parts.begin(), parts.end(), at)), ...);
  return out;
}

using store::ExaminerRecord;
using store::SessionRecord;
using C = CandidateRecord;
using E = ExaminerRecord;
using S = SessionRecord;

// The session line: its record but the code slots, the counters and the examiner list. The
// number of code slots is written within 0..16, and read as the file gives it.
constexpr FileField<S> kSlotCount{
    [](Line& l, const S& s) { l.number(static_cast<unsigned>(std::clamp<store::Short>(s.Slots, 0, kMaxSlots)), 2, ' '); },
    [](Fields& f, S& s) { s.Slots = static_cast<store::Short>(number(f.take(2))); }};
constexpr auto kSessionLine = std::to_array<FileField<S>>({
    date<&S::Date>, raw<&S::Letter>, blank<S>,
    quoted<&S::City>, blank<S>, quoted<&S::State>, blank<S>, quoted<&S::Sponsor>, blank<S>, quoted<&S::Vec>, blank<S>,
    quoted<&S::CallDistrict>, blank<S>, quoted<&S::Liaison>, blank<S>, quoted<&S::HistoryDeleted>, blank<S>,
    money<&S::Fee>, blank<S>, money<&S::Retained>, blank<S>,
    three_digits<&S::SeqMax, ' '>, blank<S>, kSlotCount, blank<S>,
    raw<&S::CsceVE1>, raw<&S::CsceVE2>, raw<&S::CsceVE3>, raw<&S::VE610_1>, raw<&S::VE610_2>, raw<&S::VE610_3>, blank<S>,
    date<&S::VecReceipt>,
});

// A code slot's line, from the slot's entries of the session record's tables.
struct CodeSlot {
  store::Long time = 0;
  store::Flag status;
  store::Short preset = 0, wpm = 0, max = 0;
};
// A status other than open or kept reads as closed.
constexpr FileField<CodeSlot> kSlotStatus{[](Line& l, const CodeSlot& c) { l.raw(c.status); },
                                          [](Fields& f, CodeSlot& c) {
                                            const std::string status = f.take(1);
                                            c.status = status == "O" || status == "K" ? status : "C";
                                          }};
constexpr auto kSlotLine = std::to_array<FileField<CodeSlot>>({
    time<&CodeSlot::time>, blank<CodeSlot>, kSlotStatus, blank<CodeSlot>, two_digits<&CodeSlot::preset>,
    blank<CodeSlot>, two_digits<&CodeSlot::wpm>, blank<CodeSlot>, two_digits<&CodeSlot::max>,
});

// Name and address as examiners and candidates both carry them: seven quoted fields and the ZIP.
template <class P>
constexpr auto kNameAndAddress = std::to_array<FileField<P>>({
    quoted<&P::FirstName>, blank<P>, quoted<&P::MI>, blank<P>, quoted<&P::LastName>, blank<P>, quoted<&P::Suffix>,
    blank<P>, quoted<&P::Address>, blank<P>, quoted<&P::City>, blank<P>, quoted<&P::State>, blank<P>, zip<&P::Zip>,
});

// An examiner's line, with the examiner's class at this session in the place of the register's.
constexpr auto kExaminerLine = join(kNameAndAddress<E>, std::to_array<FileField<E>>({
    blank<E>, phone<&E::HomePhone>, blank<E>, phone<&E::WorkPhone>, blank<E>,
    quoted_call<&E::Call>, blank<E>, quoted<&E::Class>, blank<E>, date<&E::VeTill>, blank<E>, date<&E::LicTill>,
}));

// A candidate's first line: who, and the classes.
constexpr auto kCandidateLine1 = join(
    std::to_array<FileField<C>>({three_digits<&C::SeqNo, '0'>, blank<C>, three_digits<&C::Attempt, '0'>, blank<C>}),
    kNameAndAddress<C>,
    std::to_array<FileField<C>>({
        blank<C>, phone<&C::NightPhone>, blank<C>, phone<&C::DayPhone>, blank<C>, birth_date<&C::BirthDate>, blank<C>,
        quoted_call<&C::Call>, blank<C>, quoted<&C::Class>, blank<C>, quoted<&C::EffClass>, blank<C>,
        quoted<&C::NewClass>,
    }));
// Its second line: the states, the filing items, the fee, the signers and the elements.
constexpr auto kCandidateLine2 = std::to_array<FileField<C>>({
    filler<C, 4>, raw<&C::CsceState>, raw<&C::Verified>, raw<&C::Completed>, raw<&C::Req610>, blank<C>,
    raw<&C::Item4C>, raw<&C::Item4D>, raw<&C::Item4E>, raw<&C::Item4F>, raw<&C::Item6>, blank<C>,
    raw<&C::Item8>, raw<&C::VeSig1>, raw<&C::VeSig2>, raw<&C::VeSig3>, raw<&C::FccReview>, raw<&C::VecInitials>,
    blank<C>, date<&C::Item7B>, blank<C>, money<&C::FeePaid>, blank<C>,
    raw<&C::CsceVE1>, raw<&C::CsceVE2>, raw<&C::CsceVE3>, raw<&C::VE610_1>, raw<&C::VE610_2>, raw<&C::VE610_3>,
    blank<C>, raw_each<&C::Elements>,
});

template <class R, std::size_t N>
constexpr bool complete(const std::array<FileField<R>, N>& line) {
  return std::all_of(line.begin(), line.end(), [](const FileField<R>& f) { return f.write && f.read; });
}
static_assert(complete(kSessionLine) && complete(kSlotLine) && complete(kExaminerLine) && complete(kCandidateLine1) &&
              complete(kCandidateLine2));

// The line's table is known when the program is built, so each field's call is made directly.
template <const auto& kLine, class R>
void write_line(TextLines& file, const R& r, int money_width = kLayout2MoneyWidth) {
  Line l(file, money_width);
  [&]<std::size_t... I>(std::index_sequence<I...>) { (kLine[I].write(l, r), ...); }(std::make_index_sequence<kLine.size()>{});
  l.done();
}

template <const auto& kLine, class R>
void read_line(std::string_view line, R& r, store::Long today = 0) {
  Fields f(line, today);
  [&]<std::size_t... I>(std::index_sequence<I...>) { (kLine[I].read(f, r), ...); }(std::make_index_sequence<kLine.size()>{});
}

CodeSlot code_slot(const SessionRecord& s, std::size_t i) {
  return {s.SlotTime[i], s.SlotStatus[i], s.SlotPreset[i], s.SlotWpm[i], s.SlotMax[i]};
}
void put_code_slot(SessionRecord& s, std::size_t i, const CodeSlot& slot) {
  s.SlotTime[i] = slot.time;
  s.SlotStatus[i] = slot.status;
  s.SlotPreset[i] = slot.preset;
  s.SlotWpm[i] = slot.wpm;
  s.SlotMax[i] = slot.max;
}

void examiner_line(TextLines& file, const SessionExaminer& e) {
  ExaminerRecord v = e.record;
  v.Class = e.session_class;
  write_line<kExaminerLine>(file, v);
}

// What the first layout can carry of a session: every amount (its one digit before the point)
// and every note (255 characters).
bool amount_fits_layout1(double amount) {
  const long long cents = std::llround(amount * 100.0);
  return cents >= 0 && cents <= 999;
}
bool fits_layout1(const SessionContents& c) {
  const auto note_fits = [](const store::Memo& m) { return platform::char_count(m.trimmed()) <= kLayout1NoteLength; };
  if (!amount_fits_layout1(c.session.Fee) || !amount_fits_layout1(c.session.Retained)) return false;
  return std::all_of(c.examiners.begin(), c.examiners.end(), [&](const SessionExaminer& e) { return note_fits(e.record.Notes); }) &&
         std::all_of(c.candidates.begin(), c.candidates.end(), [&](const CandidateRecord& cand) {
           return amount_fits_layout1(cand.FeePaid) && note_fits(cand.Notes);
         });
}

// Every character of a text is one that code page 437 has.
bool in_code_page_437(std::string_view text) {
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const platform::FrontChar f = platform::front_char(text);
    if (!print::in_code_page_437(f.ch)) return false;
    text.remove_prefix(f.bytes);
  }
  return true;
}

// The file's text (UTF-8) in one layout.
std::string session_file_text(const SessionContents& c, std::string_view version, store::Long release_date,
                              int layout) {
  const int money_width = layout == 1 ? kLayout1MoneyWidth : kLayout2MoneyWidth;
  TextLines file;
  file.buffer().reserve(1024 + c.examiners.size() * 400 + c.candidates.size() * 700);
  file.add(print::version_line(version, release_date,
                               layout == 1 ? std::string(kSessionFileKind)
                                           : std::string(kSessionFileKind) + std::string(kLayout2Mark) + std::string(kUtf8Mark)));
  write_line<kSessionLine>(file, c.session, money_width);
  const auto slots = static_cast<std::size_t>(std::clamp<store::Short>(c.session.Slots, 0, kMaxSlots));
  for (std::size_t i = 0; i < slots; ++i) write_line<kSlotLine>(file, code_slot(c.session, i));
  file.add(std::to_string(c.examiners.size()));
  for (const SessionExaminer& e : c.examiners) {
    examiner_line(file, e);
    note_line(file, e.record.Notes, layout);
  }
  file.add(std::to_string(c.candidates.size()));
  for (const CandidateRecord& cand : c.candidates) {
    write_line<kCandidateLine1>(file, cand);
    write_line<kCandidateLine2>(file, cand, money_width);
    note_line(file, cand.Notes, layout);
  }
  return file.take();
}

// The text of a file's bytes in its layout's character set: the first layout's code page 437
// (unless the bytes are UTF-8 with letters beyond ASCII, which an editor saving the file made),
// layout 2's UTF-8.
std::string file_text(std::string_view bytes, int layout) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const bool marked = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (layout == 2 || marked || platform::is_utf8(bytes)) return record_text(bytes);
  return print::from_code_page_437(bytes);
}

void read_examiner(std::string_view line, std::string_view notes, SessionExaminer& e) {
  ExaminerRecord& v = e.record;
  v = ExaminerRecord{};
  read_line<kExaminerLine>(line, v);
  e.session_class = v.Class;
  v.Notes = notes;
}

void read_candidate(std::string_view line1, std::string_view line2, std::string_view notes, store::Long today,
                    CandidateRecord& c) {
  c = CandidateRecord{};
  read_line<kCandidateLine1>(line1, c, today);
  read_line<kCandidateLine2>(line2, c);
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
  if (fits_layout1(c)) {
    std::string text = session_file_text(c, version, release_date, 1);
    if (in_code_page_437(text)) return print::to_code_page_437(text);
  }
  return session_file_text(c, version, release_date, 2);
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

ReadSessionFile read_session_file(std::string_view bytes, std::string_view name, store::Long today) {
  ReadSessionFile r;
  const std::string file(name);
  auto refuse = [&](std::string why) {
    r.contents.reset();
    r.refusal = std::move(why);
    return r;
  };
  // The header line, in ASCII in both layouts, says the layout and so the character set.
  const std::string_view first = platform::trim_right(bytes.substr(0, bytes.find('\n')), " \r");
  const bool layout2 = first.ends_with(kLayout2Mark) || first.ends_with(std::string(kLayout2Mark) + std::string(kUtf8Mark));
  // Control characters (NUL, a bare CR) are no part of any value: they read as blanks.
  std::string clean = file_text(bytes, layout2 ? 2 : 1);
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
  } else if (rest == kLayout2Mark || rest == std::string(kLayout2Mark) + std::string(kUtf8Mark)) {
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
  read_line<kSessionLine>(next(), c.session);
  const long announced_slots = c.session.Slots;
  const long slots = std::clamp(announced_slots, 0L, static_cast<long>(kMaxSlots));
  if (announced_slots > kMaxSlots) {
    r.notices.push_back(fmt::format("The file gives {} code slots; {} were kept.", announced_slots, kMaxSlots));
  }
  for (long i = 0; i < std::max(0L, announced_slots); ++i) {
    if (left() == 0) return ends_early(i, announced_slots, "code slots");
    const std::string_view line = next();
    if (i >= slots) continue;
    CodeSlot slot;
    read_line<kSlotLine>(line, slot);
    put_code_slot(c.session, static_cast<std::size_t>(i), slot);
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
