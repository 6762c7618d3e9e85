// The worker's side of worker_process.h: the report's binary started as
//   kvnx-report --worker STAMP [OPTIONS]
// says it is ready with one byte, then reads programs from one descriptor
// and writes their parts to another, until the report closes the first.
// STAMP is the version and the parts' form of the report that starts it:
// a binary replaced in the meantime by another version says nothing and
// ends, and the report does the work itself.
#pragma once

#include <string>
#include <vector>

#include "report/report_options.h"

constexpr const char *worker_word = "--worker";
#ifdef _WIN32
// Windows hands a new process its three standard handles only: a worker's
// requests and parts come and go through its standard input and output.
constexpr int worker_requests_fd = 0;
constexpr int worker_parts_fd = 1;
#else
constexpr int worker_requests_fd = 3; // a 64-bit length, then the path
constexpr int worker_parts_fd = 4;    // the byte, then send_part's parts
#endif
constexpr char worker_ready = 'K';

// The STAMP of this binary.
std::string worker_stamp();

// The words that give a worker the options that shape its parts.
std::vector<std::string> worker_arguments(const ReportOptions &options);

// A worker's whole life; its exit status.
int serve_as_worker(const std::vector<std::string> &arguments);
