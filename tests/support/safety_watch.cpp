#include "tests/support/safety_watch.h"

#include "platform/emulated_pc/process_data.h"
#include "platform/emulated_pc/trace.h"
#include "program/ground/run_state.h"

namespace {

// A run that breaks a property once usually breaks it thousands of times:
// the first few say all there is to say.
constexpr size_t most_faults_kept = 16;

std::string parent_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string far_text(FarPtr at) {
  return hex16(at.segment) + ":" + hex16(at.offset);
}

bool inside(const LinearSpan &span, const LinearSpan &room) {
  return span.start >= room.start && span.end <= room.end;
}

LinearSpan span_of_segment(uint16_t segment, uint32_t bytes) {
  const uint32_t start = uint32_t(segment) * 16;
  return LinearSpan{start, start + bytes};
}

// What the program may read besides its blocks: the environment and the
// program segment prefix that DOS hands it, and the text video memory.
const LinearSpan process_data{uint32_t(environment_segment) * 16,
                              uint32_t(program_psp_segment) * 16 + 0x100};
const LinearSpan video_memory{uint32_t(mono_video_bank) * 16, 0xC0000};

// True when [dest, dest + count) lies inside `buffer`, a field of the run
// state.
bool within(const uint8_t *dest, uint16_t count, const void *buffer,
            size_t bytes) {
  const uint8_t *start = static_cast<const uint8_t *>(buffer);
  return dest >= start && dest + count <= start + bytes;
}

// The code points of a UTF-8 text; false when it is not well formed.
bool decode_utf8(const std::string &text, std::vector<uint32_t> &points) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    const int extra = lead < 0x80    ? 0
                      : lead >= 0xF0 ? 3
                      : lead >= 0xE0 ? 2
                      : lead >= 0xC0 ? 1
                                     : -1;
    if (extra < 0 || i + size_t(extra) >= text.size())
      return false;
    uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = uint8_t(text[i + size_t(k)]);
      if ((next & 0xC0) != 0x80)
        return false;
      point = point << 6 | (next & 0x3F);
    }
    points.push_back(point);
    i += size_t(extra) + 1;
  }
  return true;
}

} // namespace

std::string stray_terminal_controls(const std::string &output) {
  std::vector<uint32_t> points;
  if (!decode_utf8(output, points))
    return "not UTF-8";
  std::string stray;
  for (size_t i = 0; i < points.size(); ++i) {
    const uint32_t p = points[i];
    if (p == 0x1B && i + 1 < points.size() && points[i + 1] == '[') {
      i += 2;
      while (i < points.size() && ((points[i] >= '0' && points[i] <= '9') ||
                                   points[i] == ';' || points[i] == '?'))
        ++i;
      const bool letter = i < points.size() && ((points[i] | 0x20) >= 'a' &&
                                                (points[i] | 0x20) <= 'z');
      if (!letter)
        stray += "an unfinished escape sequence ";
      continue;
    }
    if ((p < 0x20 && p != '\n') || (p >= 0x7F && p <= 0x9F))
      stray += "U+" + std::to_string(p) + " ";
  }
  return stray;
}

HostFileKind WatchedFiles::kind(const std::string &path) {
  return inner_.kind(path);
}

bool WatchedFiles::list(const std::string &dir,
                        std::vector<std::string> &names) {
  return inner_.list(dir, names);
}

std::optional<std::string> WatchedFiles::real_path(const std::string &path) {
  return inner_.real_path(path);
}

// Every attempt is noted; one that opens a file outside the directory is
// the fault (a directory or a FIFO there fails to open and reveals nothing
// but that it is not a file).
std::unique_ptr<HostFile> WatchedFiles::open_read(const std::string &path) {
  opened_.push_back(path);
  std::unique_ptr<HostFile> file = inner_.open_read(path);
  if (file && !allowed_dir_.empty() && parent_of(path) != allowed_dir_ &&
      faults_.size() < most_faults_kept)
    faults_.push_back("opened outside the target's directory: \"" + path +
                      "\"");
  return file;
}

void CheckingPc::fault(const std::string &text) {
  if (faults_.size() < most_faults_kept)
    faults_.push_back(text);
}

bool CheckingPc::inside_owned(const LinearSpan &span, Use use) const {
  for (const LinearSpan &block : blocks_)
    if (inside(span, block))
      return true;
  if (use == Use::dos_read)
    return false;
  if (inside(span, video_memory))
    return true;
  return use == Use::read && inside(span, process_data);
}

// The program reaches memory only by far pointers, whose offsets wrap at
// 64 KiB as the offset registers do: an access that needs the wrap, or one
// outside what the program owns, is a fault it would commit on a real PC.
void CheckingPc::check_span(FarPtr at, uint32_t bytes, Use use) {
  if (bytes == 0)
    return;
  const char *what = use == Use::write      ? "write"
                     : use == Use::dos_read ? "far DOS read"
                                            : "read";
  if (uint32_t(at.offset) + bytes > 0x10000) {
    fault(std::string(what) + " of " + std::to_string(bytes) + " bytes at " +
          far_text(at) + " wraps its segment");
    return;
  }
  const uint32_t start = uint32_t(at.segment) * 16 + at.offset;
  if (start + bytes > memory_bytes) {
    fault(std::string(what) + " at " + far_text(at) + " passes 1 MiB");
    return;
  }
  if (!inside_owned(LinearSpan{start, start + bytes}, use))
    fault(std::string(what) + " of " + std::to_string(bytes) + " bytes at " +
          far_text(at) + " lies outside what the program owns");
}

bool CheckingPc::dos_alloc(uint16_t paragraphs, uint16_t &segment) {
  const bool ok = inner_.dos_alloc(paragraphs, segment);
  if (ok)
    blocks_.push_back(span_of_segment(segment, uint32_t(paragraphs) * 16));
  return ok;
}

// A near read into the run state must stay inside the field it targets;
// the program's other buffers are its locals, which the sanitizers watch.
bool CheckingPc::dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                          uint16_t &delivered) {
  const uint8_t *whole = reinterpret_cast<const uint8_t *>(&state);
  const bool in_state = dest >= whole && dest < whole + sizeof state;
  if (in_state && !within(dest, count, &state.header, sizeof state.header) &&
      !within(dest, count, state.entry_code, sizeof state.entry_code))
    fault("near DOS read of " + std::to_string(count) +
          " bytes runs past its field of the run state");
  return inner_.dos_read(handle, count, dest, delivered);
}

bool CheckingPc::dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                              uint16_t &delivered) {
  check_span(dest, count, Use::dos_read);
  return inner_.dos_read_far(handle, count, dest, delivered);
}

uint8_t CheckingPc::peek(FarPtr at) {
  check_span(at, 1, Use::read);
  return inner_.peek(at);
}

void CheckingPc::poke(FarPtr at, uint8_t value) {
  check_span(at, 1, Use::write);
  inner_.poke(at, value);
}

void CheckingPc::copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) {
  check_span(src, bytes, Use::read);
  inner_.copy_from(src, dest, bytes);
}

void CheckingPc::copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) {
  check_span(dest, bytes, Use::write);
  inner_.copy_to(dest, src, bytes);
}
