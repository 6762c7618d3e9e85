// The narrow interfaces the emulated PC stands on: files, clock, screen,
// sound and the byte sinks of the trace and the frames. The emulated PC sees
// only these; each back-end (platform/host/, tests/support/ for the test
// doubles) implements them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A moment in the host's local time zone.
struct LocalTime {
  int year, month, day, hour, minute, second;
};

enum class HostFileKind { missing, regular, directory, other };

class HostFile {
public:
  virtual ~HostFile() = default;
  // Bytes read into dest, fewer than asked only at the end; -1 on error.
  virtual long read(uint8_t *dest, size_t bytes) = 0;
  virtual bool seek(uint64_t offset) = 0;
  // The file's size when it was opened, 0 where it is not known: room to
  // read it into, made once; the reads still end where the file does.
  virtual uint64_t opened_size() const { return 0; }
  virtual LocalTime modified() const = 0;
  virtual bool owner_writable() const = 0;
};

class HostFiles {
public:
  virtual ~HostFiles() = default;
  virtual HostFileKind kind(const std::string &path) = 0;
  // The names in a directory, without "." and ".."; false on failure.
  virtual bool list(const std::string &dir,
                    std::vector<std::string> &names) = 0;
  // Opens a regular file for reading, never blocking; null on failure.
  virtual std::unique_ptr<HostFile> open_read(const std::string &path) = 0;
  // An absolute path as the host's own open() resolves it: each component
  // looked up in turn, symbolic links followed, a ".." taken after the
  // link. The result names the same file with no link, "." or ".." left;
  // none when the path names nothing (a missing component, a loop of
  // links, a file where a directory is needed).
  virtual std::optional<std::string> real_path(const std::string &path) = 0;
};

class HostClock {
public:
  virtual ~HostClock() = default;
  // Lets the time of a busy wait pass; `until_ns` counts from the start.
  virtual void wait_until(uint64_t until_ns) = 0;
};

constexpr size_t screen_bytes = 4000;

class ScreenOutput {
public:
  virtual ~ScreenOutput() = default;
  // True when a live screen wants a fresh picture between waits.
  virtual bool due() { return false; }
  // True for a screen that never looks at the cells it is handed.
  virtual bool blind() const { return false; }
  // The displayed cells at a busy wait, and when due() asked for them.
  virtual void update(const uint8_t *cells) = 0;
  virtual void at_exit(const uint8_t *cells) = 0;
};

class SoundOutput {
public:
  virtual ~SoundOutput() = default;
  // The speaker from `time_ns` on: silent, or a square wave of
  // 1,193,182 Hz / divisor.
  virtual void speaker(uint64_t time_ns, bool sounding, uint32_t divisor) = 0;
  // Called as a busy wait starts: the speaker stays as it is until
  // `until_ns`, so a live output can have that stretch ready to play
  // while the wait passes.
  virtual void ahead_to(uint64_t until_ns) { (void)until_ns; }
  virtual void finish(uint64_t end_ns) = 0;
};

class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual void write(const void *bytes, size_t count) = 0;
  // Hands what was written on at once (a live terminal).
  virtual void flush() {}
};
