// The overlay manager's data area: its descriptor table, whose terminal
// record leads to the overlay area, and the list of the external overlay
// files, each of which is opened once to make sure it is there.
#include "program/executable/overlay_files.h"
#include "program/executable/target_io.h"
#include "program/ground/run_state.h"
#include "program/screen/exits.h"

namespace {

constexpr uint16_t descriptor_bytes = 16;
constexpr uint16_t marker_at = 0x0E;
constexpr uint16_t terminal_marker = 0xFFFF;
// The area is read from offset 8 of the manager's data segment on.
constexpr uint16_t area_start = 8;
constexpr uint16_t path_room = 33;
constexpr uint8_t read_write_no_inherit = 0xC2; // DOS 3
constexpr uint8_t read_write_compatibility = 0x02;

// The bytes of the area that the read delivered.
struct Area {
  uint16_t segment;
  uint16_t delivered;

  uint8_t at(uint16_t offset) const {
    return pc().peek(FarPtr{offset, segment});
  }
  uint16_t word(uint16_t offset) const {
    return static_cast<uint16_t>(at(offset) | at(offset + 1) << 8);
  }
};

bool is_name_char(uint8_t byte) { return byte >= 0x21 && byte <= 0x7D; }

// A name that reaches another directory or drive would open a file outside
// the target's directory: it is reported missing rather than opened.
bool leaves_directory(uint8_t byte) {
  return byte == '\\' || byte == '/' || byte == ':';
}

[[noreturn]] void report_missing(const Area &area, uint16_t name,
                                 uint16_t length) {
  char *text = text_of(error_record(msg_missing_overlay)) +
               missing_overlay_name_position;
  for (uint16_t i = 0; i < length && i < missing_overlay_name_room; ++i)
    text[i] = static_cast<char>(area.at(static_cast<uint16_t>(name + i)));
  error_exit(msg_missing_overlay);
}

// The path of the name: the target's directory, the name and a NUL; false
// when it does not fit or would leave the directory.
bool build_overlay_path(const Area &area, uint16_t name, uint16_t length) {
  uint16_t used = 0;
  for (; state.in_spec.directory[used] != 0; ++used)
    state.overlay_path[used] = state.in_spec.directory[used];
  if (length > path_room - used)
    return false;
  for (uint16_t i = 0; i < length; ++i) {
    const uint8_t byte = area.at(static_cast<uint16_t>(name + i));
    if (leaves_directory(byte))
      return false;
    state.overlay_path[used++] = static_cast<char>(byte);
  }
  state.overlay_path[used] = 0;
  return true;
}

void check_overlay_file(const Area &area, uint16_t name, uint16_t length) {
  if (!build_overlay_path(area, name, length))
    report_missing(area, name, length);
  const uint8_t mode =
      state.dos_level == 3 ? read_write_no_inherit : read_write_compatibility;
  uint16_t handle = 0;
  if (!pc().dos_open(state.overlay_path, mode, handle) ||
      !pc().dos_close(handle))
    report_missing(area, name, length);
}

// The first record of the table whose marker is FFFFh, among the whole
// records delivered.
void take_terminal_descriptor(const Area &area) {
  const uint16_t records = area.delivered / descriptor_bytes;
  for (uint16_t i = 0; i < records; ++i) {
    const uint16_t record = static_cast<uint16_t>(i * descriptor_bytes);
    if (area.word(static_cast<uint16_t>(record + marker_at)) != terminal_marker)
      continue;
    uint8_t *copy = reinterpret_cast<uint8_t *>(&state.terminal_descriptor);
    for (uint16_t b = 0; b < descriptor_bytes; ++b)
      copy[b] = area.at(static_cast<uint16_t>(record + b));
    return;
  }
  error_exit(msg_read_target);
}

// The end of the name that starts at `from`: the first position past it
// that holds a byte outside 21h to 7Dh, or the end of the bytes delivered.
uint16_t name_end(const Area &area, uint16_t from) {
  while (from < area.delivered && is_name_char(area.at(from)))
    ++from;
  return from;
}

// Every name after the first one, up to the first that is not ended by a
// NUL. The list is read only inside the bytes delivered: one that starts
// outside them, or begins with an empty name, checks no file, and a name
// cut off by their end is not used.
void check_names_list(const Area &area, uint16_t list) {
  if (list >= area.delivered || !is_name_char(area.at(list)))
    return;
  uint16_t position = name_end(area, list);
  if (position < area.delivered && area.at(position) == 0)
    ++position;
  for (;;) {
    const uint16_t end = name_end(area, position);
    if (end >= area.delivered || area.at(end) != 0)
      return;
    check_overlay_file(area, position, static_cast<uint16_t>(end - position));
    position = static_cast<uint16_t>(end + 1);
  }
}

} // namespace

void check_overlay_files() {
  const uint16_t manager_data_paragraph =
      state.manager_words.manager_data_paragraph;
  if (state.header.initial_cs < manager_data_paragraph)
    error_exit(msg_no_memory);
  const uint16_t paragraphs =
      static_cast<uint16_t>(state.header.initial_cs - manager_data_paragraph);
  Area area{allocate_block(paragraphs), 0};
  if (!seek_paragraph(static_cast<uint16_t>(manager_data_paragraph +
                                            state.header_paragraphs),
                      area_start))
    error_exit(msg_set_pointer);
  // One read: its count is the area's size taken on 16 bits.
  area.delivered = read_target_far(FarPtr{0, area.segment},
                                   static_cast<uint16_t>(paragraphs * 16));
  take_terminal_descriptor(area);
  check_names_list(area,
                   static_cast<uint16_t>(
                       state.terminal_descriptor.names_offset - area_start));
}
