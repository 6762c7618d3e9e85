// kvnx-report's option parser and its three forms under arbitrary input,
// for the fuzz target fuzz_report and the replay of its findings: whatever
// the names and figures, the JSON parses back to them, the CSV round-trips,
// the table sends no control byte to a terminal, and a usage error is one
// plain line.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "report/program_report.h"

// A report input: a byte of flags (bit 0: the repeats listed), the command
// line (a count, then each argument as a length byte and its bytes) and
// the programs (a count, then each one's path, a byte that picks its kind
// and packer words, a byte of flags, message, figures and repeats; see
// report_form_checks.cpp). Bytes past the end read as zeros.
struct ReportInput {
  bool repeats = false;
  std::vector<std::string> args;
  std::vector<ProgramReport> programs;
};

ReportInput decode_report_input(const uint8_t *data, size_t size);
std::vector<uint8_t> encode_report_input(const ReportInput &input);
std::vector<std::string> faults_of_report_input(const uint8_t *data,
                                                size_t size);
