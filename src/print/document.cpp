/*
 * Builds bands of printer text and lays them out on pages of an Output. A Document writes its
 * first header on construction, counts the lines of each band printed, and on overflow pads the
 * page, writes the footer and begins the next. The destructor closes the document and so still
 * writes to the Output, which must outlive it.
 */
#include "print/document.h"

#include "platform/dates.h"
#include "platform/formats.h"
#include "platform/text.h"
#include "print/page.h"

namespace koba::print {

Band::Band(std::vector<std::string> lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  // The bare CR still counts as 0 lines, because the count is taken from the list and not from the
  // text.
  if (lines.empty()) text = "\r";
  add({Piece::Kind::Text, std::move(text)});
  lines_ = static_cast<int>(lines.size());
}

Band Band::raw(std::string text, int lines) {
  Band b;
  b.add({Piece::Kind::Text, std::move(text)});
  b.lines_ = lines;
  return b;
}

Band Band::control(std::string bytes) {
  Band b;
  b.add({Piece::Kind::Control, std::move(bytes)});
  return b;
}

void Band::add(Piece piece) {
  // PageEnd and Sheet pieces carry their meaning without bytes, so only the other kinds are
  // dropped when empty.
  if (piece.kind != Piece::Kind::PageEnd && piece.kind != Piece::Kind::Sheet && piece.bytes.empty()) return;
  // Neighbouring text is kept as one piece.
  if (piece.kind == Piece::Kind::Text && !pieces_.empty() && pieces_.back().kind == Piece::Kind::Text) {
    pieces_.back().bytes += piece.bytes;
    return;
  }
  pieces_.push_back(std::move(piece));
}

Band& Band::operator+=(const Band& other) {
  for (const Piece& p : other.pieces_) add(p);
  lines_ += other.lines_;
  return *this;
}

Document::Document(Output& out, int page_length, Band header, Band footer)
    : Document(out, page_length, [header = std::move(header)](int) { return header; },
               [footer = std::move(footer)](int) { return footer; }) {}

Document::Document(Output& out, int page_length, PageBand header, PageBand footer)
    : out_(out), page_length_(page_length), header_(std::move(header)), footer_(std::move(footer)) {
  start_page();
}

Document::~Document() { close(); }

void Document::start_page() {
  ++page_;
  // The count restarts before the header is written and the header is not added to it, so
  // page_length_ covers the body alone.
  line_ = 0;
  if (header_) out_.write(header_(page_).pieces());
}

void Document::finish_page() {
  if (page_length_ > 0) {
    std::string feed = "\r";
    // A band taller than the page leaves line_ above page_length_; without the max, the negative
    // difference would become a huge count of LF.
    feed.append(static_cast<std::size_t>(std::max(0, page_length_ - line_)), '\n');
    out_.write(feed);
  }
  if (footer_) out_.write(footer_(page_).pieces());
  // Comes after the footer, so that the footer belongs to the page being ended.
  out_.end_page();
}

void Document::print(const Band& band) {
  if (closed_) return;
  // A band is never split. With a length of 3 and 2 lines used, a band of 1 still fits, and a band
  // of 2 goes to the next page.
  if (page_length_ > 0 && line_ + band.lines() > page_length_) {
    finish_page();
    start_page();
  }
  out_.write(band.pieces());
  line_ += band.lines();
}

void Document::print(const Page& page) { print(page.band()); }

void Document::close() {
  if (closed_) return;
  // Set first, so that the destructor's call after an explicit close() adds no second footer.
  closed_ = true;
  finish_page();
}

void TextFile::line(std::string_view text) {
  out_.write(platform::trim_right(text));
  out_.write("\r\n");
}

std::string version_line(std::string_view version, int release_date, std::string_view kind) {
  return "!! KOBA Version " + platform::pad_text(version, 6) + " (" + platform::format_date_short(release_date) +
         ")  " + std::string(kind);
}

}  // namespace koba::print
