// A program as the emulated DOS is given it. DOS takes a file name of at
// most 8.3 characters from a small set, and the program takes its input
// name from its command line, so a host name such as "MY PROG.EXE",
// "x[1].EXE" or "tmprog" could not reach it. The report opens the
// program's directory instead and shows it to DOS as C:'s current
// directory, with the program in it under an alias that DOS accepts. Every
// other name in that directory is there as itself, so the program's
// overlay files are found beside it exactly as kvnx finds them; the other
// drives are the host's, as the settings map them.
#pragma once

#include <stdint.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <memory>
#include <string>

#include "platform/emulated_pc/unpacked_file.h"
#include "platform/host/host_files.h"

// The program's file, opened once by the report. Every DOS handle on it
// reads it through this one descriptor, at its own offsets.
struct OpenedProgram {
#ifdef _WIN32
  void *handle = nullptr; // the file's handle
  uint64_t size = 0;      // when it was opened
  int64_t modified = 0;   // seconds since 1970
  bool read_only = false;
#else
  int fd = -1;
  struct stat info {};
#endif
  OpenedProgram() = default;
  OpenedProgram(const OpenedProgram &) = delete;
  OpenedProgram &operator=(const OpenedProgram &) = delete;
  ~OpenedProgram();

  // `bytes` of the file from `offset`, fewer only at its end; -1 on an
  // error.
  long read_at(uint64_t offset, uint8_t *dest, size_t bytes) const;
  uint64_t opened_size() const;
  LocalTime modified_time() const;
  // The owner's write bit, as the host's files have it.
  bool owner_writable() const;
};

// Where a program is: its directory, opened, its name in it and its file.
// A name that is a symbolic link leads, as for kvnx, to the directory of
// the file it names, where that file's overlay files are. On Windows the
// directory is its path, in the form the host's files take.
struct ProgramPlace {
#ifdef _WIN32
  std::string dir;
#else
  int dir = -1;
#endif
  std::string name;
  std::shared_ptr<const OpenedProgram> file;
  std::string problem; // why it cannot be opened, or ""
};
ProgramPlace find_program_place(const std::string &path);

class ProgramFiles final : public HostFiles {
public:
  // The directory that C:'s current directory stands for. A host path
  // cannot hold a NUL, so no host path is ever taken for it.
  static const std::string directory;
  // The name the program is given to DOS under.
  static const char *const alias;

  ProgramFiles() = default;
  ~ProgramFiles() override;

  // The program that DOS is shown next; its directory is closed here when
  // another is shown (a place with no directory: none).
  void show(ProgramPlace place);
  ProgramFiles(const ProgramFiles &) = delete;
  ProgramFiles &operator=(const ProgramFiles &) = delete;

  // The first bytes of the program shown, as many as its kind is named
  // from (kind_bytes_limit; all of them where it is shorter), read once:
  // DOS then reads the program from them, and from the file only past
  // them, so that its bytes come from the host once. Null where they
  // cannot be read.
  const FileBytes *program_start();

  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;
  std::optional<std::string> real_path(const std::string &path) override;

private:
  // `path` relative to the program's directory, when it lies in it.
  std::optional<std::string> inside(const std::string &path) const;

  // What show() does with the start of the program shown before.
  void keep_start();

  ProgramPlace place_;
  std::shared_ptr<FileBytes> start_;
  bool start_read_ = false; // program_start() has read it, or failed to
  // The start of the program shown before, kept as room for the next.
  std::shared_ptr<FileBytes> spare_start_;
  SystemFiles host_;
};
