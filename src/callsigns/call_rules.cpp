/*
 * Pure yes-or-no checks on text, with no state between calls. The call sign check cuts its text at
 * the first digit and passes the two parts to the letter test and the prefix ranges, both private
 * here. Blank text passes except as a call area, which is also the one value not trimmed first.
 */
#include "callsigns/call_rules.h"

#include "platform/text.h"

#include <utility>

#include "platform/text.h"

namespace koba::callsigns {

namespace {

// True for empty text as well, so the caller has to rule out an empty prefix or suffix itself.
bool capitals(std::string_view s) {
  for (char c : s) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// The prefix against the bounds, compared over the prefix's length.
bool prefix_in_range(std::string_view prefix) {
  static constexpr std::pair<std::string_view, std::string_view> kRanges[] = {
      {"WAA", "WZZ"}, {"KAA", "KZZ"}, {"NAA", "NZZ"}, {"AAA", "ALZ"}};
  // Cutting the bounds to the prefix's length lets one table serve one and two letters: K is held
  // against K to K, AL passes within AA to AL, and AM lies above AL and fails.
  for (const auto& [low, high] : kRanges) {
    const auto n = prefix.size();
    if (prefix >= low.substr(0, n) && prefix <= high.substr(0, n)) return true;
  }
  return false;
}

}  // namespace

bool valid_us_call(std::string_view call) {
  call = platform::trim_right(call);
  if (call.empty()) return true;
  if (call.size() < 4) return false;
  const auto digit = call.find_first_of("0123456789");
  if (digit == std::string_view::npos) return false;
  const std::string_view prefix = call.substr(0, digit);
  const std::string_view suffix = call.substr(digit + 1);
  if (!capitals(prefix) || !capitals(suffix)) return false;
  if (prefix.empty() || prefix.size() > 2 || suffix.empty() || suffix.size() > 3) return false;
  return prefix_in_range(prefix);  // every all-letter suffix lies in AAA to ZZZ
}

bool valid_call_area(std::string_view area) {
  if (area.size() < 2) return false;
  area = area.substr(0, 2);
  if (area == "DX") return true;
  if (area[0] < '0' || area[0] > '9' || area[1] < '0' || area[1] > '9') return false;
  const int value = (area[0] - '0') * 10 + (area[1] - '0');
  if (value >= 10 && value <= 13) return true;
  return value >= 1 && value <= 9 && area[0] == '0';
}

bool valid_frn(std::string_view frn) {
  frn = platform::trim(frn);
  if (frn.empty()) return true;
  if (frn.size() != 10) return false;
  for (char c : frn) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool valid_email(std::string_view email) {
  email = platform::trim(email);
  if (email.empty()) return true;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
  if (email.find_first_of(" \t") != std::string_view::npos) return false;
  const std::string_view domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  // An empty domain, as in "ana@", has no dot, so the first test fails before back() could be
  // called on empty text.
  return dot != std::string_view::npos && dot > 0 && domain.back() != '.';
}

}  // namespace koba::callsigns
