// Printed documents: a sequence of bands written to an output. A band is a pre-formatted image
// of lines, each ending with CR LF (a band of no lines is a bare CR), and may carry printer
// control strings, which are sent as they are. A document may have a page length in lines
// (0 = no paging), a page-header band and a page-footer band:
//
// - the page length counts the lines of the bands printed after the page header;
// - a band that would take the count past the page length first finishes the page (CR, as many
//   LF as reach the page length, then the footer) and starts a new one (page number + 1, the
//   header, the count back to 0);
// - closing finishes the last page the same way; without a page length the header is printed
//   once at the start and the footer once at the end.
//
// Each finished page is a page of its own in a PDF (see stream.h). Pages of positioned fields
// (page.h) print as bands.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print/output.h"
#include "print/stream.h"

namespace koba::print {

class Page;

class Band {
 public:
  Band() = default;
  // A band of the given lines of text (each gets CR LF); no lines make a bare CR.
  explicit Band(std::vector<std::string> lines);
  // Text as it is (CR, LF and FF included), advancing `lines` lines.
  static Band raw(std::string text, int lines);
  // A printer control string that advances no line.
  static Band control(std::string bytes);
  static Band form_feed() { return raw("\f", 0); }
  // This band followed by another.
  Band& operator+=(const Band& other);
  [[nodiscard]] const Stream& pieces() const { return pieces_; }
  [[nodiscard]] int lines() const { return lines_; }
  [[nodiscard]] bool empty() const { return pieces_.empty(); }

 private:
  friend class Page;
  void add(Piece piece);
  Stream pieces_;
  int lines_ = 0;
};

class Document {
 public:
  Document(Output& out, int page_length = 0, Band header = {}, Band footer = {});
  // Headers and footers that change from page to page (a page number): made for each page, given
  // its number (from 1).
  using PageBand = std::function<Band(int page)>;
  Document(Output& out, int page_length, PageBand header, PageBand footer);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void print(const Band& band);
  void print(const Page& page);
  // Finishes the last page and the footer; the output stays open for the caller to close.
  void close();
  [[nodiscard]] int gRptLine() const { return line_; }
  [[nodiscard]] int gRptPage() const { return page_; }

 private:
  void start_page();
  void finish_page();
  Output& out_;
  int page_length_;
  PageBand header_, footer_;
  int line_ = 0;
  int page_ = 0;
  bool closed_ = false;
};

// Exchange text files: written line by line, every line ending with CR LF and without
// trailing blanks; creating one empties an existing file of the same name.
class TextFile {
 public:
  explicit TextFile(Output& out) : out_(out) {}
  void line(std::string_view text);

 private:
  Output& out_;
};

// The first line of the session and filing-data files: "!! KOBA Version ", the version padded
// to 6, " (", the release date mm/dd/yy, ")  " and the file's kind.
[[nodiscard]] std::string version_line(std::string_view version, int release_date, std::string_view kind);

}  // namespace koba::print
