#include "exchange/session_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "callsigns/call_rules.h"
#include "candidates/candidate_save.h"
#include "elements/classes.h"
#include "elements/counts.h"
#include "elements/entry.h"
#include "examiners/register.h"
#include "exchange/text_files.h"
#include "frame/fields.h"
#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "print/document.h"
#include "print/encoding.h"
#include "platform/utf8.h"
#include "slots/slot_screen.h"
#include "slots/slot_table.h"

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

// What reading a line found wrong: the field, its text as the file has it, and why it was not
// taken.
struct Problem {
  std::string field;
  std::optional<std::string> text;  // none where the line's layout itself is broken
  std::string why;
};
constexpr std::string_view kOutOfPlace = "is not where the layout puts it";

// The fields of one line, read from left to right. A field that does not read as what it holds
// stops the line: problem() says why.
class Fields {
 public:
  // `session`: the session read so far (for the elements' code slots); `today` bounds the birth
  // dates read from the line.
  Fields(std::string_view line, const store::SessionRecord& session, store::Long today)
      : line_(line), session_(session), today_(today) {}
  [[nodiscard]] store::Long today() const { return today_; }
  [[nodiscard]] const store::SessionRecord& session() const { return session_; }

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
  // The blank between two fields (none where the line has ended).
  bool blank() {
    if (pos_ >= line_.size()) return true;
    if (line_[pos_] != ' ') return out_of_place();
    ++pos_;
    return true;
  }
  // A quoted field of `width` characters: a double quote, the value, a double quote. A value
  // padded to its width closes exactly after it, which also carries a value holding a double
  // quote (files of older versions did not replace them); otherwise the next quote closes it.
  std::optional<std::string> quoted(std::size_t width) {
    if (pos_ >= line_.size() || line_[pos_] != '"') return out_of_place_text();
    const std::size_t open = pos_;
    const std::size_t close_at_width = open + 1 + platform::first_chars(line_.substr(open + 1), width).size();
    if (close_at_width < line_.size() && line_[close_at_width] == '"' &&
        (close_at_width + 1 == line_.size() || line_[close_at_width + 1] == ' ')) {
      pos_ = close_at_width + 1;
      return std::string(line_.substr(open + 1, close_at_width - open - 1));
    }
    const std::size_t close = line_.find('"', open + 1);
    if (close == std::string_view::npos) return out_of_place_text();
    pos_ = close + 1;
    return std::string(line_.substr(open + 1, close - open - 1));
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
  std::optional<std::string> money() {
    if (pos_ >= line_.size() || line_[pos_] != '$') return out_of_place_text();
    ++pos_;
    while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
    return word();
  }
  [[nodiscard]] bool at_end() const { return pos_ >= line_.size(); }

  // Refuses the field read last: `text` as the file has it, `why` said of it.
  bool refuse(std::string_view text, std::string why) {
    if (!problem_) problem_ = Problem{{}, std::string(trim(text)), std::move(why)};
    return false;
  }
  bool out_of_place() {
    if (!problem_) problem_ = Problem{{}, std::nullopt, std::string(kOutOfPlace)};
    return false;
  }
  // The same for one of a field's parts, which names itself.
  bool refuse_part(std::string part, std::string_view text, std::string why) {
    refuse(text, std::move(why));
    problem_->field = std::move(part);
    return false;
  }
  [[nodiscard]] std::optional<Problem>& problem() { return problem_; }

 private:
  [[nodiscard]] std::string_view rest() const { return pos_ < line_.size() ? line_.substr(pos_) : std::string_view(); }
  std::optional<std::string> out_of_place_text() {
    (void)out_of_place();
    return std::nullopt;
  }
  std::string_view line_;
  std::size_t pos_ = 0;
  const store::SessionRecord& session_;
  store::Long today_;
  std::optional<Problem> problem_;
};

// A count line: digits only (blanks around them allowed).
std::optional<long> count(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long value = 0;
  (void)std::from_chars(t.data(), t.data() + t.size(), value);
  return value;
}

// ---- the lines' fields ----

// A field of a line, from the member of the record R it carries: its name as the forms show it,
// how it is written into the line and how it is read back from one. Reading takes only a value
// the forms would take for the field (with their own checks): anything else refuses the line.
// Each line is a table of its fields, from left to right, that the writer and the reader both
// go through, so that the two cannot disagree on a width.
template <class R>
struct FileField {
  std::string_view name;  // empty for what stands between fields
  void (*write)(Line&, const R&) = nullptr;
  bool (*read)(Fields&, R&) = nullptr;
};
template <class R>
constexpr FileField<R> named(std::string_view name, FileField<R> f) {
  f.name = name;
  return f;
}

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

// "one of N, Y or P"
template <std::size_t K>
std::string one_of(const std::array<std::string_view, K>& choices) {
  std::string out = "is not one of ";
  for (std::size_t i = 0; i < K; ++i) {
    out += std::string(i == 0 ? "" : i + 1 == K ? " or " : ", ") + std::string(choices[i]);
  }
  return out;
}

// The checks of text values, each the forms' own.
using TextCheck = bool (*)(Fields&, std::string_view);
constexpr bool any_text(Fields&, std::string_view) { return true; }
bool call_sign(Fields& f, std::string_view v) {
  return callsigns::valid_us_call(trim(v)) || f.refuse(v, "is not a U.S. call sign");
}
bool call_area(Fields& f, std::string_view v) {
  return callsigns::valid_call_area(v) || f.refuse(v, "is not a call district (01 to 13, or DX)");
}
template <elements::Held H>
bool licence_class(Fields& f, std::string_view v) {
  return elements::is_class_choice(Str<8>(v), H) ||
         f.refuse(v, fmt::format("is not one of the classes {}", fmt::join(elements::class_choices(H), ", ")));
}
template <const auto& kChoices>
bool choice(Fields& f, std::string_view v) {
  return frame::is_choice(Str<8>(v), kChoices) || f.refuse(v, one_of(kChoices));
}
// The same, or blank: a flag the program reads as its first choice when it is blank.
template <const auto& kChoices>
bool choice_or_blank(Fields& f, std::string_view v) {
  return Str<8>(v).blank() || choice<kChoices>(f, v);
}

// The blank between two fields.
template <class R>
constexpr FileField<R> blank{{}, [](Line& l, const R&) { l.blank(); }, [](Fields& f, R&) { return f.blank(); }};

// A text between double quotes, padded to its width.
template <auto M, TextCheck Check = any_text>
constexpr FileField<RecordOf<M>> quoted{{},
                                        [](Line& l, const RecordOf<M>& r) { l.q(r.*M); },
                                        [](Fields& f, RecordOf<M>& r) {
                                          const std::optional<std::string> v = f.quoted(kWidth<M>);
                                          if (!v || !Check(f, *v)) return false;
                                          r.*M = *v;
                                          return true;
                                        }};
// The same for a call sign, read without the blanks around it.
template <auto M>
constexpr FileField<RecordOf<M>> quoted_call{{},
                                             [](Line& l, const RecordOf<M>& r) { l.q(r.*M); },
                                             [](Fields& f, RecordOf<M>& r) {
                                               const std::optional<std::string> v = f.quoted(kWidth<M>);
                                               if (!v || !call_sign(f, *v)) return false;
                                               r.*M = trim(*v);
                                               return true;
                                             }};

// A text of fixed width as stored (letters, flags, call signs).
template <auto M, TextCheck Check = any_text>
constexpr FileField<RecordOf<M>> raw{{},
                                     [](Line& l, const RecordOf<M>& r) { l.raw(r.*M); },
                                     [](Fields& f, RecordOf<M>& r) {
                                       const std::string v = f.take(kWidth<M>);
                                       if (!Check(f, v)) return false;
                                       r.*M = v;
                                       return true;
                                     }};
// The eight elements, each a value its element may hold in the session.
constexpr FileField<CandidateRecord> kElementGroup{
    {},
    [](Line& l, const CandidateRecord& c) {
      for (const auto& e : c.Elements) l.raw(e);
    },
    [](Fields& f, CandidateRecord& c) {
      for (int n = 1; n <= 8; ++n) {
        Str<8>& e = c.Elements[static_cast<std::size_t>(n - 1)];
        e = f.take(8);
        if (!elements::valid_stored_value(f.session(), n, e, elements::Which::HistoryRecord)) {
          return f.refuse_part(fmt::format("element {}", elements::kElements[static_cast<std::size_t>(n - 1)].name),
                               e.view(), "is not a status word, a CSCE date or one of the session's code slots");
        }
      }
      return true;
    }};

// Up to eight blanks that the reader passes over.
template <class R, std::size_t N>
  requires(N <= 8)
constexpr FileField<R> filler{{}, [](Line& l, const R&) { l.text(std::string_view("        ", N)); },
                              [](Fields& f, R&) { return trim(f.take(N)).empty() || f.out_of_place(); }};

// A value of fixed width written in its print format and read as its form field reads it: the
// kind K gives the width, the writer, the field's reader and what a refusal says.
template <auto M, class K>
constexpr FileField<RecordOf<M>> formatted{{}, [](Line& l, const RecordOf<M>& r) { K::write(l, r.*M); },
                                           [](Fields& f, RecordOf<M>& r) {
                                             const std::string text = f.take(K::kWidth);
                                             const auto value = K::read(text);
                                             if (!value) return f.refuse(text, std::string(K::kWhy));
                                             r.*M = *value;
                                             return true;
                                           }};
// mm/dd/yy, or blanks around the "/" for no date.
struct DateText {
  static constexpr std::size_t kWidth = 8;
  static constexpr std::string_view kWhy = "is not a date";
  static void write(Line& l, store::Long day) { l.date(day); }
  static std::optional<std::int32_t> read(const std::string& t) { return frame::read_date(t); }
};
// hh:mm.
struct TimeText {
  static constexpr std::size_t kWidth = 5;
  static constexpr std::string_view kWhy = "is not a time of day";
  static void write(Line& l, store::Long time) { l.text(platform::format_time_hhmm(time)); }
  static std::optional<std::int32_t> read(const std::string& t) { return frame::read_time(t); }
};
struct ZipText {
  static constexpr std::size_t kWidth = 5;
  static constexpr std::string_view kWhy = "is not a ZIP code";
  static void write(Line& l, store::Long zip) { l.zip(zip); }
  static std::optional<std::int32_t> read(const std::string& t) { return frame::read_zip(t); }
};
struct PhoneText {
  static constexpr std::size_t kWidth = 13;
  static constexpr std::string_view kWhy = "is not a telephone number";
  static void write(Line& l, store::Phone n) { l.phone(n); }
  static std::optional<std::int64_t> read(const std::string& t) { return frame::read_phone(t); }
};
template <auto M>
constexpr FileField<RecordOf<M>> date = formatted<M, DateText>;
template <auto M>
constexpr FileField<RecordOf<M>> time = formatted<M, TimeText>;
template <auto M>
constexpr FileField<RecordOf<M>> zip = formatted<M, ZipText>;
template <auto M>
constexpr FileField<RecordOf<M>> phone = formatted<M, PhoneText>;
// A birth date is never after today.
template <auto M>
constexpr FileField<RecordOf<M>> birth_date{{}, [](Line& l, const RecordOf<M>& r) { l.date(r.*M); },
                                            [](Fields& f, RecordOf<M>& r) {
                                              const std::string text = f.take(DateText::kWidth);
                                              if (!DateText::read(text)) return f.refuse(text, std::string(DateText::kWhy));
                                              r.*M = past_date(text, f.today());
                                              return true;
                                            }};
// "$" and the amount in layout 2's width; read in either layout's, within what the forms take.
template <auto M>
constexpr FileField<RecordOf<M>> money{{}, [](Line& l, const RecordOf<M>& r) { l.money(r.*M); },
                                       [](Fields& f, RecordOf<M>& r) {
                                         const std::optional<std::string> text = f.money();
                                         if (!text) return false;
                                         const std::optional<double> amount = frame::read_money(*text);
                                         if (!amount || !frame::amount_fits(*amount, frame::kAmountWidth)) {
                                           return f.refuse(*text, fmt::format("is not an amount of $0.00 to ${:.2f}",
                                                                              frame::largest_amount(frame::kAmountWidth)));
                                         }
                                         r.*M = std::round(*amount * 100.0) / 100.0;
                                         return true;
                                       }};
// A whole number from Low to High in `Width` characters, filled on the left with Fill (Width 0:
// up to the next blank, written in two digits with a leading zero). Slot speeds are also one of
// the speeds a slot may have.
enum class Speed : std::uint8_t { No, Yes };
template <auto M, long Low, long High, std::size_t Width, char Fill = '0', Speed S = Speed::No>
constexpr FileField<RecordOf<M>> number{
    {},
    [](Line& l, const RecordOf<M>& r) {
      if constexpr (Width == 0) {
        l.two_digits(r.*M);
      } else {
        l.number(static_cast<unsigned>(std::clamp<long>(r.*M, 0, High)), static_cast<int>(Width), Fill);
      }
    },
    [](Fields& f, RecordOf<M>& r) {
      const std::string text = Width == 0 ? f.word() : f.take(Width);
      const std::optional<std::int64_t> n = frame::read_number(text, Low, High);
      if (!n) return f.refuse(text, fmt::format("is not a number of {} to {}", Low, High));
      if (S == Speed::Yes && !slots::valid_slot_speed(static_cast<store::Short>(*n))) {
        return f.refuse(text, "is not a code speed (0, 5, 13 or 20)");
      }
      r.*M = static_cast<typename MemberOf<decltype(M)>::Value>(*n);
      return true;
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

// A session is purged from the history: "N" or "Y" (blank, as a session record may hold it, is
// "N" to every screen).
constexpr std::array<std::string_view, 2> kHistoryStates{"N", "Y"};

// The session line: its record but the code slots, the counters and the examiner list.
constexpr auto kSessionLine = std::to_array<FileField<S>>({
    named("Session Date", date<&S::Date>), named("Session Letter", raw<&S::Letter>), blank<S>,
    named("Location", quoted<&S::City>), blank<S>, named("State", quoted<&S::State>), blank<S>,
    named("Sponsor", quoted<&S::Sponsor>), blank<S>, named("VEC", quoted<&S::Vec>), blank<S>,
    named("Call District", quoted<&S::CallDistrict, call_area>), blank<S>, named("Liaison", quoted_call<&S::Liaison>),
    blank<S>, named("History Deleted", quoted<&S::HistoryDeleted, choice_or_blank<kHistoryStates>>), blank<S>,
    named("Session Fee", money<&S::Fee>), blank<S>, named("Retained", money<&S::Retained>), blank<S>,
    named("Sequence Max", number<&S::SeqMax, 0, 255, 3, ' '>), blank<S>,
    named("Code slots", number<&S::Slots, 0, kMaxSlots, 2, ' '>), blank<S>,
    named("CSCE VE 1", raw<&S::CsceVE1, call_sign>), named("CSCE VE 2", raw<&S::CsceVE2, call_sign>),
    named("CSCE VE 3", raw<&S::CsceVE3, call_sign>), named("610 VE 1", raw<&S::VE610_1, call_sign>),
    named("610 VE 2", raw<&S::VE610_2, call_sign>), named("610 VE 3", raw<&S::VE610_3, call_sign>), blank<S>,
    named("VEC Receipt", date<&S::VecReceipt>),
});

// A code slot's line, from the slot's entries of the session record's tables.
struct CodeSlot {
  store::Long time = 0;
  store::Flag status;
  store::Short preset = 0, wpm = 0, max = 0;
};
constexpr auto kSlotLine = std::to_array<FileField<CodeSlot>>({
    named("Slot Time", time<&CodeSlot::time>), blank<CodeSlot>,
    named("Slot Status", raw<&CodeSlot::status, choice<slots::kSlotStatuses>>), blank<CodeSlot>,
    named("Fixed WPM", number<&CodeSlot::preset, 0, 99, 0, '0', Speed::Yes>), blank<CodeSlot>,
    named("WPM", number<&CodeSlot::wpm, 0, 99, 0, '0', Speed::Yes>), blank<CodeSlot>,
    named("Max", number<&CodeSlot::max, 0, 99, 0>),
});

// Name and address as examiners and candidates both carry them: seven quoted fields and the ZIP.
template <class P>
constexpr auto kNameAndAddress = std::to_array<FileField<P>>({
    named("First Name", quoted<&P::FirstName>), blank<P>, named("M", quoted<&P::MI>), blank<P>,
    named("Last Name", quoted<&P::LastName>), blank<P>, named("Suffix", quoted<&P::Suffix>), blank<P>,
    named("Address", quoted<&P::Address>), blank<P>, named("City", quoted<&P::City>), blank<P>,
    named("State", quoted<&P::State>), blank<P>, named("Zipcode", zip<&P::Zip>),
});

// An examiner's line, with the examiner's class at this session in the place of the register's.
constexpr auto kExaminerLine = join(kNameAndAddress<E>, std::to_array<FileField<E>>({
    blank<E>, named("Home Phone", phone<&E::HomePhone>), blank<E>, named("Work Phone", phone<&E::WorkPhone>), blank<E>,
    named("Callsign", quoted_call<&E::Call>), blank<E>, named("Class", quoted<&E::Class, choice<examiners::kExaminerClasses>>),
    blank<E>, named("VE till", date<&E::VeTill>), blank<E>, named("Licensed till", date<&E::LicTill>),
}));

// A candidate's first line: who, and the classes.
constexpr auto kCandidateLine1 = join(
    std::to_array<FileField<C>>({named("Sequence number", number<&C::SeqNo, 0, 255, 3>), blank<C>,
                                 named("Attempt", number<&C::Attempt, 1, 255, 3>), blank<C>}),
    kNameAndAddress<C>,
    std::to_array<FileField<C>>({
        blank<C>, named("Night Phone", phone<&C::NightPhone>), blank<C>, named("Day Phone", phone<&C::DayPhone>),
        blank<C>, named("Date Of Birth", birth_date<&C::BirthDate>), blank<C>, named("Call", quoted_call<&C::Call>),
        blank<C>, named("Class", quoted<&C::Class, licence_class<elements::Held::Yes>>), blank<C>,
        named("Effective Class", quoted<&C::EffClass, licence_class<elements::Held::No>>), blank<C>,
        named("New Class", quoted<&C::NewClass, licence_class<elements::Held::No>>),
    }));
// Its second line: the states, the filing items, the fee, the signers and the elements.
using candidates::kItem6Choices;
using candidates::kNoYes;
using candidates::kPrintStates;
using candidates::kVerifiedChoices;
using candidates::kYesNo;
constexpr auto kCandidateLine2 = std::to_array<FileField<C>>({
    filler<C, 4>, named("CSCE Issued", raw<&C::CsceState, choice<kPrintStates>>),
    named("Identity Verified", raw<&C::Verified, choice<kVerifiedChoices>>),
    named("Completed", raw<&C::Completed, choice<kNoYes>>), named("610 Required", raw<&C::Req610, choice<kPrintStates>>),
    blank<C>, named("Item 4C", raw<&C::Item4C, choice<kNoYes>>), named("Item 4D", raw<&C::Item4D, choice<kNoYes>>),
    named("Item 4E", raw<&C::Item4E, choice<kNoYes>>), named("Item 4F", raw<&C::Item4F, choice<kNoYes>>),
    named("Item 6", raw<&C::Item6, choice<kItem6Choices>>), blank<C>, named("Item 8", raw<&C::Item8, choice<kYesNo>>),
    named("VE 1 signature", raw<&C::VeSig1, choice<kYesNo>>), named("VE 2 signature", raw<&C::VeSig2, choice<kYesNo>>),
    named("VE 3 signature", raw<&C::VeSig3, choice<kYesNo>>), named("FCC Review", raw<&C::FccReview, choice<kNoYes>>),
    named("VEC initials", raw<&C::VecInitials>), blank<C>, named("Item 7B", date<&C::Item7B>), blank<C>,
    named("Fee Paid", money<&C::FeePaid>), blank<C>,
    named("CSCE VE 1", raw<&C::CsceVE1, call_sign>), named("CSCE VE 2", raw<&C::CsceVE2, call_sign>),
    named("CSCE VE 3", raw<&C::CsceVE3, call_sign>), named("610 VE 1", raw<&C::VE610_1, call_sign>),
    named("610 VE 2", raw<&C::VE610_2, call_sign>), named("610 VE 3", raw<&C::VE610_3, call_sign>), blank<C>,
    kElementGroup,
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

// Reads a line into r; refused, `problem` names the field and says why (the field after the
// place, where what stands between fields is out of place).
template <const auto& kLine, class R>
bool read_line(std::string_view line, R& r, const SessionRecord& session, store::Long today,
               std::optional<Problem>& problem) {
  Fields f(line, session, today);
  std::size_t failed = kLine.size();
  auto field = [&](std::size_t i, bool ok) {
    if (!ok) failed = i;
    return ok;
  };
  const bool read = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (field(I, kLine[I].read(f, r)) && ...);
  }(std::make_index_sequence<kLine.size()>{});
  if (read && !f.at_end()) {
    problem = Problem{"the line", std::nullopt, "goes on past its last field"};
    return false;
  }
  if (read) return true;
  problem = std::move(f.problem());
  if (!problem) problem = Problem{{}, std::nullopt, std::string(kOutOfPlace)};
  if (problem->field.empty()) {
    std::size_t i = failed;
    while (i + 1 < kLine.size() && kLine[i].name.empty()) ++i;
    problem->field = kLine[i].name;
  }
  return false;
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
  const store::Long d = platform::parse_date(text).value_or(0);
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

  std::size_t at = 0;  // the lines read
  auto left = [&] { return lines.size() - at; };
  auto next = [&]() -> std::string_view { return at < lines.size() ? lines[at++] : std::string_view(); };
  next();
  auto ends_early = [&](long read, long announced, std::string_view what) {
    return refuse(fmt::format("{} ends after {} of the {} {} it announces.", file, read, announced, what));
  };
  auto not_a_count = [&](std::string_view what) {
    return refuse(fmt::format("{}, line {}: not the number of {}.", file, at, what));
  };
  // The line read last, refused.
  auto refuse_line = [&](const Problem& problem) {
    const std::string value = problem.text ? " \"" + *problem.text + "\"" : std::string();
    return refuse(fmt::format("{}, line {}: {}{} {}.", file, at, problem.field, value, problem.why));
  };
  std::optional<Problem> problem;

  SessionContents c;
  if (left() == 0) return refuse(file + " ends after its first line.");
  if (!read_line<kSessionLine>(next(), c.session, c.session, today, problem)) return refuse_line(*problem);
  const long slots = c.session.Slots;
  for (long i = 0; i < slots; ++i) {
    if (left() == 0) return ends_early(i, slots, "code slots");
    CodeSlot slot;
    if (!read_line<kSlotLine>(next(), slot, c.session, today, problem)) return refuse_line(*problem);
    put_code_slot(c.session, static_cast<std::size_t>(i), slot);
  }
  for (long i = slots; i < kMaxSlots; ++i) c.session.SlotStatus[static_cast<std::size_t>(i)] = "C";

  const std::optional<long> examiners = count(next());
  if (!examiners) return not_a_count("examiners");
  std::map<std::string, std::size_t, std::less<>> line_of_call;
  long beyond = 0;
  for (long i = 0; i < *examiners; ++i) {
    if (left() < 2) return ends_early(i, *examiners, "examiners");
    SessionExaminer e;
    if (!read_line<kExaminerLine>(next(), e.record, c.session, today, problem)) return refuse_line(*problem);
    const std::string_view call = e.record.Call.trimmed();
    if (call.empty()) return refuse_line({"Callsign", std::nullopt, "is blank: every examiner has a call sign"});
    if (const auto [seen, first] = line_of_call.emplace(call, at); !first) {
      return refuse_line({"Callsign", std::string(call), fmt::format("names the examiner of line {} again", seen->second)});
    }
    e.session_class = e.record.Class;
    e.record.Notes = next();
    if (static_cast<int>(c.examiners.size()) >= kMaxSessionExaminers) {
      ++beyond;
    } else {
      c.examiners.push_back(std::move(e));
    }
  }
  if (beyond > 0) {
    r.notices.push_back(fmt::format("The first {} examiners were kept; {} more could not be.", kMaxSessionExaminers, beyond));
  }
  std::sort(c.examiners.begin(), c.examiners.end(),
            [](const SessionExaminer& a, const SessionExaminer& b) { return a.record.Call < b.record.Call; });

  const std::optional<long> candidates = count(next());
  if (!candidates) return not_a_count("candidates");
  if (*candidates > elements::kMaxSessionCandidates) {
    return refuse(fmt::format("{}, line {}: {} candidates; a session holds at most {}.", file, at, *candidates,
                              elements::kMaxSessionCandidates));
  }
  c.candidates.reserve(static_cast<std::size_t>(std::min(*candidates, static_cast<long>(left() / 2 + 1))));
  for (long i = 0; i < *candidates; ++i) {
    // The file's very last line, an empty note, may have been left off.
    const bool last_note_missing = i + 1 == *candidates && left() == 2;
    if (left() < 3 && !last_note_missing) return ends_early(i, *candidates, "candidates");
    CandidateRecord cand;
    if (!read_line<kCandidateLine1>(next(), cand, c.session, today, problem)) return refuse_line(*problem);
    if (!read_line<kCandidateLine2>(next(), cand, c.session, today, problem)) return refuse_line(*problem);
    cand.Notes = next();
    cand.SesDate = c.session.Date;
    cand.SesLetter = c.session.Letter;
    c.candidates.push_back(cand);
  }
  // A line left over is one too many somewhere above: the candidates read cannot be trusted.
  while (left() > 0) {
    if (!trim(next()).empty()) {
      return refuse(fmt::format("{}, line {}: more follows the last of the {} candidates the file announces.", file, at,
                                *candidates));
    }
  }
  r.contents = std::move(c);
  return r;
}

}  // namespace koba::exchange
