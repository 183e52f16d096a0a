#include "print/document.h"

#include "platform/dates.h"
#include "platform/formats.h"

namespace koba::print {

Band::Band(std::vector<std::string> lines) {
  for (const auto& l : lines) bytes_ += l + "\r\n";
  lines_ = static_cast<int>(lines.size());
  if (lines.empty()) bytes_ = "\r";
}

Band Band::raw(std::string bytes, int lines) {
  Band b;
  b.bytes_ = std::move(bytes);
  b.lines_ = lines;
  return b;
}

Document::Document(Output& out, int page_length, Band header, Band footer)
    : out_(out), page_length_(page_length), header_(std::move(header)), footer_(std::move(footer)) {
  start_page();
}

Document::~Document() { close(); }

void Document::start_page() {
  ++page_;
  line_ = 0;
  if (!header_.empty()) out_.write(header_.bytes());
}

void Document::finish_page() {
  if (page_length_ > 0) {
    std::string feed = "\r";
    feed.append(static_cast<std::size_t>(std::max(0, page_length_ - line_)), '\n');
    out_.write(feed);
  }
  if (!footer_.empty()) out_.write(footer_.bytes());
}

void Document::print(const Band& band) {
  if (closed_) return;
  if (page_length_ > 0 && line_ + band.lines() > page_length_) {
    finish_page();
    start_page();
  }
  out_.write(band.bytes());
  line_ += band.lines();
}

void Document::close() {
  if (closed_) return;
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
