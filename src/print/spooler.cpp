/*
 * Sends print jobs to the spooler through a command runner, and asks the spooler's companion
 * programs which queues exist, which one is standard and whether a queue takes raw bytes or a PDF.
 * The questions go through one helper, which finds lpstat or lpoptions beside the configured lp
 * and gives nothing when the spooler is another program, fails or is slow. Each caller turns that
 * nothing into its own fallback. Queue names are also mapped to short port names and back, by
 * computing the port name of each known queue again. No state is kept between calls.
 */
#include "print/spooler.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace koba::print {

namespace {

constexpr std::size_t kShortKept = 6;
constexpr std::size_t kMessageLines = 3, kMessageWidth = 60;
constexpr std::int64_t kAskMs = 5'000;  // how long lpstat and lpoptions are given to answer

// FNV-1a folded to 16 bits: the mark of a long queue name.
unsigned name_mark(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  // Both halves are mixed, so the result never exceeds 0xFFFF and always prints as the four hex
  // digits queue_port() gives it.
  return (h >> 16) ^ (h & 0xFFFF);
}

std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // Text of blanks alone ends here; past this point both searches are sure to find a character.
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// lp's companion program (lpstat, lpoptions) beside it; nothing when the spooler is not lp.
std::optional<std::string> companion(const std::vector<std::string>& spooler, std::string_view name) {
  if (spooler.empty()) return std::nullopt;
  const std::string& program = spooler.front();
  const auto slash = program.find_last_of('/');
  const std::string_view base = slash == std::string::npos ? std::string_view(program) : std::string_view(program).substr(slash + 1);
  if (base != "lp") return std::nullopt;
  // The folder of lp is kept: "/usr/bin/lp" asked for lpstat gives "/usr/bin/lpstat", while a
  // plain "lp" gives "lpstat", left to be found by name.
  return program.substr(0, slash == std::string::npos ? 0 : slash + 1) + std::string(name);
}

std::optional<std::string> ask(platform::CommandRunner& runner, const std::vector<std::string>& spooler,
                               std::string_view program, const std::vector<std::string>& words) {
  const auto path = companion(spooler, program);
  if (!path) return std::nullopt;
  // A spooler that does not answer soon is taken to know nothing: no station waits on it.
  const auto answer = runner.run_watched(*path, words, [](std::int64_t ms) { return ms < kAskMs; });
  if (answer.status != 0) return std::nullopt;
  return answer.output;
}

// The value of one option in lpoptions' answer: name=value, or name='value with blanks'.
std::string option_value(std::string_view options, std::string_view name) {
  const std::string key = std::string(name) + "=";
  std::size_t at = 0;
  while ((at = options.find(key, at)) != std::string_view::npos) {
    // The name must start the answer or follow a blank, so that asking for "model" does not stop
    // inside "printer-make-and-model=".
    if (at == 0 || options[at - 1] == ' ') break;
    at += key.size();
  }
  if (at == std::string_view::npos) return {};
  std::string_view v = options.substr(at + key.size());
  if (!v.empty() && (v[0] == '\'' || v[0] == '"')) {
    const char quote = v[0];
    v.remove_prefix(1);
    // Without a closing quote, find() gives npos and the rest of the answer is the value.
    return std::string(v.substr(0, v.find(quote)));
  }
  return std::string(v.substr(0, v.find_first_of(" \r\n")));
}

bool contains_raw(std::string_view s) {
  std::string lower(s);
  // The cast to unsigned char is needed because tolower() is undefined for negative values, which
  // bytes of UTF-8 can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("raw") != std::string::npos;
}

// The job's number from lp's answer "request id is Office-12 (1 file(s))".
std::string job_number(std::string_view answer) {
  constexpr std::string_view kRequest = "request id is ";
  const auto at = answer.find(kRequest);
  if (at == std::string_view::npos) return {};
  std::string_view id = answer.substr(at + kRequest.size());
  id = id.substr(0, id.find_first_of(" \r\n"));
  // The last dash is the one that counts, since a queue's name may hold dashes too:
  // "Front-Desk-12" gives "12".
  const auto dash = id.find_last_of('-');
  return std::string(dash == std::string_view::npos ? id : id.substr(dash + 1));
}

}  // namespace

std::string queue_port(std::string_view queue) {
  // The name counts with its "@". A longer one keeps its first six characters, then "~" and its
  // mark, twelve characters in all, so long names with the same beginning can still be told apart.
  if (queue.size() + 1 <= kPortNameLength) return "@" + std::string(queue);
  return fmt::format("@{}~{:04x}", queue.substr(0, kShortKept), name_mark(queue));
}

bool is_queue_port(std::string_view port) { return port.size() > 1 && port[0] == '@'; }

std::optional<std::string> queue_of_port(std::string_view port, const std::vector<std::string>& queues) {
  if (!is_queue_port(port)) return std::nullopt;
  // A mark cannot be turned back into a name, so the port name of each queue is made afresh and
  // compared; the first that matches wins.
  for (const std::string& q : queues) {
    if (queue_port(q) == port) return q;
  }
  return std::nullopt;
}

std::vector<std::string> spooler_queues(platform::CommandRunner& runner, const std::vector<std::string>& spooler) {
  const auto answer = ask(runner, spooler, "lpstat", {"-e"});
  if (!answer) return {};
  std::vector<std::string> queues;
  for (std::string& line : lines_of(*answer)) {
    // A line with a blank inside is not a queue name and is passed over.
    if (line.find_first_of(" \t") == std::string::npos) queues.push_back(std::move(line));
  }
  return queues;
}

std::optional<std::string> standard_queue(platform::CommandRunner& runner, const std::vector<std::string>& spooler) {
  const auto answer = ask(runner, spooler, "lpstat", {"-d"});
  if (!answer) return std::nullopt;
  constexpr std::string_view kDefault = "system default destination: ";
  const auto at = answer->find(kDefault);
  if (at == std::string::npos) return std::nullopt;
  std::string name = trim(answer->substr(at + kDefault.size()));
  // trim() takes blanks only from the ends, so anything after the name, such as a further line, is
  // cut here.
  name = name.substr(0, name.find_first_of(" \r\n"));
  if (name.empty()) return std::nullopt;
  return name;
}

QueueTakes queue_takes(platform::CommandRunner& runner, const std::vector<std::string>& spooler,
                       const std::string& queue) {
  // Bytes is the answer whenever nothing is known: for the standard queue, which has no name here,
  // and when lpoptions cannot be asked or fails.
  if (queue.empty()) return QueueTakes::Bytes;
  const auto answer = ask(runner, spooler, "lpoptions", {"-p", queue});
  if (!answer) return QueueTakes::Bytes;
  const std::string model = option_value(*answer, "printer-make-and-model");
  // A raw queue calls itself a "Local Raw Printer"; a queue that says nothing is taken as one.
  return model.empty() || contains_raw(model) ? QueueTakes::Bytes : QueueTakes::Pdf;
}

Spooled spool_job(platform::CommandRunner& runner, const std::vector<std::string>& spooler, const SpoolJob& job,
                  const platform::CommandRunner::Waiting& waiting) {
  std::vector<std::string> words = spooler.empty() ? std::vector<std::string>{"lp"} : spooler;
  auto has = [&words](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  // Noted before the words are filled in, as the placeholders are gone afterwards and the steps
  // below depend on which the command had.
  const bool has_file = has("{file}"), has_title = has("{title}"), has_queue = has("{queue}");
  for (auto& w : words) {
    if (w == "{file}") w = job.file;
    if (w == "{title}") w = job.title;
  }
  // The standard queue is the spooler's own choice: the word of the queue is left out.
  const auto queue_word = std::find(words.begin(), words.end(), "{queue}");
  if (queue_word != words.end() && job.queue.empty()) {
    words.erase(queue_word);
  } else if (queue_word != words.end()) {
    *queue_word = job.queue;
  }
  std::vector<std::string> front;
  if (!job.queue.empty() && !has_queue) front = {"-d", job.queue};
  if (job.pdf && companion(spooler, "lp")) front.insert(front.end(), {"-o", "print-scaling=none"});
  // Options go right after the program and ahead of the command's own words. For "lp", queue
  // Office, a PDF, title Roster and file job.pdf, the call becomes: lp -d Office -o
  // print-scaling=none -t Roster job.pdf.
  words.insert(words.begin() + 1, front.begin(), front.end());
  // A command that places {file} itself gets neither title nor file added at its end.
  if (!has_file) {
    if (!has_title) words.insert(words.end(), {"-t", job.title});
    words.push_back(job.file);
  }
  const std::string program = words.front();
  words.erase(words.begin());
  const auto run = runner.run_watched(program, words, waiting);
  Spooled out;
  out.stopped = run.stopped;
  // A stopped run counts as not sent whatever its status, and leaves no message, so callers can
  // tell it from a failure.
  out.sent = !run.stopped && run.status == 0;
  if (out.sent) {
    out.job = job_number(run.output);
  } else if (!run.stopped) {
    for (std::string& l : lines_of(run.output)) {
      // On failure the spooler's own words are passed on, at most three lines of 60 bytes each,
      // blank lines not counted.
      if (out.message.size() == kMessageLines) break;
      out.message.push_back(l.substr(0, kMessageWidth));
    }
  }
  return out;
}

}  // namespace koba::print
