// The system's print spooler: its queues, what a queue takes, and sending it a job.
//
// The spooler is a program and its words (lp by default, see PortSettings). When it is CUPS's
// lp, its companions beside it answer the questions: `lpstat -e` lists the queues, `lpstat -d`
// names the standard one, `lpoptions -p QUEUE` tells whether a queue is raw (it passes the
// printer's own bytes, control strings and all, to the printer) or takes documents, which it
// renders for its printer: those get the job as a PDF, so that a page stays a page. A question
// not answered within 5 seconds counts as no answer. Another spooler program is asked nothing
// and gets the printer's bytes.
//
// A queue is chosen in a configuration by a port name of at most 12 characters: "@" and the
// queue's name; a longer name is kept by its first 6 characters, "~" and 4 hexadecimal digits
// of the whole name, and found again among the queues when printed to.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"

namespace koba::print {

inline constexpr std::size_t kPortNameLength = 12;

// The port name that chooses a queue, and whether a port name chooses one.
[[nodiscard]] std::string queue_port(std::string_view queue);
[[nodiscard]] bool is_queue_port(std::string_view port);
// The queue that a port name chooses, among the spooler's queues: the queue of that name, or
// the one whose shortened name it is. Nothing when none is.
[[nodiscard]] std::optional<std::string> queue_of_port(std::string_view port, const std::vector<std::string>& queues);

// The spooler's queues (none when the spooler is not lp, or lpstat cannot say).
[[nodiscard]] std::vector<std::string> spooler_queues(platform::CommandRunner& runner,
                                                      const std::vector<std::string>& spooler);
// The spooler's standard queue, when it names one.
[[nodiscard]] std::optional<std::string> standard_queue(platform::CommandRunner& runner,
                                                        const std::vector<std::string>& spooler);

enum class QueueTakes : std::uint8_t { Bytes, Pdf };
// What a queue takes: a PDF only when the spooler says the queue renders documents.
[[nodiscard]] QueueTakes queue_takes(platform::CommandRunner& runner, const std::vector<std::string>& spooler,
                                     const std::string& queue);

// A job for the spooler: the file to print, its title and queue (empty: the standard one).
struct SpoolJob {
  std::string file, title, queue;
  bool pdf = false;
};
struct Spooled {
  bool sent = false;
  bool stopped = false;                 // the wait was stopped
  std::string job;                      // the spooler's number of the job, when it said
  std::vector<std::string> message;     // what the spooler said when it refused (its first lines)
};
// Runs the spooler for the job. Unless some word is {file}, the job's title follows as
// "-t TITLE" (unless some word is {title}), then "-d QUEUE" for a queue (unless some word is
// {queue}), then the file; {title}, {queue} and {file} stand for those ({queue} is left out
// for the standard queue). A PDF to lp is sent as it is laid out, never fitted to the paper.
[[nodiscard]] Spooled spool_job(platform::CommandRunner& runner, const std::vector<std::string>& spooler,
                                const SpoolJob& job, const platform::CommandRunner::Waiting& waiting);

}  // namespace koba::print
