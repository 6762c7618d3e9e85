// The program as the packer reads it: its files, and the stretches of them
// that are loaded as a whole (the root's load image; for an overlaid
// program the resident overlay, which holds the table and DGROUP, and each
// overlay), each with the words relocated in it. Where the table lies and
// which descriptor is the resident overlay's come from the panel's run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/model/mz_program.h"
#include "pack/model/panel_findings.h"

struct ProgramFile {
  std::string path; // the host path
  std::string name; // the name it goes by: the program's, an overlay's
  std::shared_ptr<const std::vector<uint8_t>> shared; // read once, shared

  const std::vector<uint8_t> &bytes() const { return *shared; }
};

// A stretch of a file that is loaded as one, and the image offsets of its
// relocated words, in the order of its relocations (MZ table or units).
struct LoadedImage {
  size_t file = 0;
  uint32_t file_offset = 0;
  uint32_t size = 0;
  uint16_t paragraph = 0; // the load-image paragraph of its first byte
  std::vector<uint32_t> relocated;
  std::vector<uint32_t> relocated_sorted;
  // An overlay's: its record, and its units ahead of the image.
  size_t record = 0;
  uint32_t units_at = 0;
  uint16_t unit_count = 0;

  bool is_relocated(uint32_t offset) const;
  // Whether a relocated word lies, even in part, on `count` bytes from
  // `offset`.
  bool relocation_on(uint32_t offset, uint32_t count) const;
};

// One 16-byte record of the overlay manager's data segment.
struct OverlayRecord {
  uint32_t at = 0; // root image offset
  uint16_t flags = 0;
  uint16_t unit_count = 0;
  uint16_t load = 0;
  uint16_t end = 0;
  uint16_t name_offset = 0;
  uint32_t file_paragraph = 0;
  uint16_t size = 0; // paragraphs of the image
  std::string name;
};

namespace overlay_flags {
constexpr uint16_t loaded_now = 0x8000;
constexpr uint16_t at_start_up = 0x4000;
constexpr uint16_t next_overlay = 0x1FFF;
constexpr uint16_t end_of_list = 0xFFFF;
} // namespace overlay_flags

constexpr size_t root_image = 0;
constexpr size_t resident_image = 1;

struct ProgramModel {
  std::vector<ProgramFile> files; // [0] the program
  MzProgram mz;
  bool overlaid = false;
  uint16_t tseg = 0;               // the table's first paragraph
  uint16_t n = 0;                  // its entries
  uint16_t highest = 0;            // the program's highest paragraph
  std::vector<LoadedImage> images; // root; resident; the overlays
  size_t table_image = root_image;
  std::vector<OverlayRecord> records;
  size_t resident_record = 0;

  uint16_t tend() const { return static_cast<uint16_t>(tseg + n); }
  const uint8_t *bytes_of(size_t image) const {
    const LoadedImage &place = images[image];
    return files[place.file].bytes().data() + place.file_offset;
  }
  uint16_t word(size_t image, uint32_t offset) const {
    if (!inside(images[image].size, offset, 2))
      word_past_image(image, offset);
    const uint8_t *bytes = bytes_of(image) + offset;
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }
  [[noreturn]] void word_past_image(size_t image, uint32_t offset) const;
  // The table's offset in its image.
  uint32_t table_offset() const {
    return uint32_t(tseg - images[table_image].paragraph) * 16;
  }
  // Where `count` bytes at a load-image address lie among the images that
  // stay in memory (root and resident overlay): false when they do not.
  bool in_memory(uint32_t linear, uint32_t count, size_t &image,
                 uint32_t &offset) const;
  // The names of the places, for messages.
  std::string where(size_t image, uint32_t offset) const;
};

// Finds an overlay file by the DOS name its record holds; false, with
// `problem`, when there is none.
using OverlayOpener = std::function<bool(
    const std::string &name, ProgramFile &file, std::string &problem)>;

// The model of the program whose file is `program`, as the panel found it;
// `mz` is its header as read_mz reads it from that file.
ProgramModel model_program(ProgramFile program, MzProgram mz,
                           const PanelFindings &found,
                           const OverlayOpener &open_overlay);
