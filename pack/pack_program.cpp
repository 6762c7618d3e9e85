#include "pack/pack_program.h"

#include <string.h>

#include "pack/packer.h"
#include "pack/program_analysis.h"
#include "pack/program_model.h"
#include "pack/snapshot_files.h"
#include "pack/table_cut.h"
#include "pack/verifier.h"
#include "platform/emulated_pc/dos_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t packer_mark_at = 0x1C;

bool is_lzexe(const Bytes &file) {
  return file.size() >= packer_mark_at + 4 && file[0] == 'M' &&
         file[1] == 'Z' &&
         (memcmp(file.data() + packer_mark_at, "LZ91", 4) == 0 ||
          memcmp(file.data() + packer_mark_at, "LZ09", 4) == 0);
}

struct ProgramPlace {
  std::string path; // real
  std::string dir;
  std::string name;
};

ProgramPlace place_of(HostFiles &files, const std::string &path) {
  const std::optional<std::string> real = files.real_path(path);
  if (!real || files.kind(*real) != HostFileKind::regular)
    refuse(Refusal::unreadable, "not a file that can be read");
  const size_t slash = real->rfind('/');
  return ProgramPlace{*real, slash == 0 ? "/" : real->substr(0, slash),
                      real->substr(slash + 1)};
}

Bytes program_bytes(SnapshotFiles &snapshot, const ProgramPlace &place,
                    const PackRequest &request, PackResult &result) {
  std::string problem;
  const FileSnapshot *file = snapshot.take(place.path, problem);
  if (!file)
    refuse(problem.find("larger") != std::string::npos ? Refusal::too_large
                                                       : Refusal::unreadable,
           problem);
  result.size_before = file->bytes->size();
  if (!is_lzexe(*file->bytes))
    return *file->bytes;
  if (!request.unpacker)
    refuse(Refusal::lzexe_packed,
           "the program is packed with LZEXE; --unpack packs the program "
           "inside it");
  Bytes program;
  if (!request.unpacker(*file->bytes, program, problem))
    refuse(Refusal::lzexe_packed, "cannot unpack it: " + problem);
  result.unpacked = true;
  // The panel's run sees the program inside, as DOS would once unpacked.
  snapshot.replace(place.path, program, file->modified);
  return program;
}

OverlayOpener opener_in(SnapshotFiles &snapshot, const std::string &dir,
                        const PcSettings &settings) {
  return [&snapshot, dir, settings](const std::string &name, ProgramFile &file,
                          std::string &problem) {
    const std::string path =
        resolve_dos_path(name, DriveMap{settings.drives, dir}, snapshot);
    if (path.empty()) {
      problem = "not found beside the program";
      return false;
    }
    const FileSnapshot *found = snapshot.take(path, problem);
    if (!found)
      return false;
    file = ProgramFile{path, name, *found->bytes};
    return true;
  };
}

PanelFindings panel_of(SnapshotFiles &snapshot, const ProgramPlace &place,
                       const PcSettings &settings) {
  PanelFindings found = run_panel(snapshot, place.dir, place.name, settings);
  if (snapshot.opened().empty() || snapshot.opened().front() != place.path)
    refuse(Refusal::other_file,
           "DOS opens another file for it, whose name differs only in letter "
           "case");
  found.opened = snapshot.opened().front();
  return found;
}

struct Reading {
  PanelFindings found;
  ProgramModel model;
  ProgramAnalysis analysis;
};

Reading read_program(SnapshotFiles &snapshot, const ProgramPlace &place,
                     const PcSettings &settings, Bytes bytes) {
  Reading reading;
  reading.found = panel_of(snapshot, place, settings);
  reading.model =
      model_program(ProgramFile{place.path, place.name, std::move(bytes)},
                    reading.found, opener_in(snapshot, place.dir, settings));
  reading.analysis = analyse_program(reading.model, reading.found);
  return reading;
}

// The packed files read as any program is, on files that hold them.
Reading read_packed(HostFiles &files, const ProgramPlace &place,
                    const PackRequest &request, const ProgramModel &original,
                    const std::vector<Bytes> &packed) {
  SnapshotFiles snapshot(files, most_program_bytes);
  const LocalTime modified{1990, 3, 25, 12, 0, 0};
  for (size_t f = 0; f < packed.size(); ++f)
    snapshot.replace(original.files[f].path, packed[f], modified);
  try {
    return read_program(snapshot, place, request.settings, packed[0]);
  } catch (const PackRefusal &refusal) {
    refuse(Refusal::verify_failed,
           std::string("the packed program is not read as the original: ") +
               refusal.what());
  }
}

void take_files(const ProgramModel &model, std::vector<Bytes> packed,
                PackResult &result) {
  for (size_t f = 0; f < packed.size(); ++f) {
    PackedFile file;
    file.path = model.files[f].path;
    file.name = model.files[f].name;
    file.original_size =
        f == 0 ? result.size_before : model.files[f].bytes.size();
    file.changed = packed[f] != model.files[f].bytes;
    file.bytes = std::move(packed[f]);
    result.files.push_back(std::move(file));
  }
  result.size_after = result.files[0].bytes.size();
}

void pack_into(HostFiles &files, const PackRequest &request,
               PackResult &result) {
  const ProgramPlace place = place_of(files, request.path);
  SnapshotFiles snapshot(files, most_program_bytes);
  Bytes bytes = program_bytes(snapshot, place, request, result);
  read_mz(bytes);
  const Reading original =
      read_program(snapshot, place, request.settings, std::move(bytes));
  const TableCut cut = cut_of(original.model, original.found);
  result.overlaid = original.model.overlaid;
  result.entries = original.model.n;
  result.duplicates = cut.removed;
  result.memory_saved = cut.removed * 16u;
  result.size_after = result.size_before;
  result.ok = true;
  if (cut.removed == 0)
    return;
  result.ok = false;
  std::vector<Bytes> packed =
      pack_files(original.model, original.analysis, cut);
  const Reading check =
      read_packed(files, place, request, original.model, packed);
  verify_packed({original.model, original.analysis, original.found}, cut,
                {check.model, check.analysis, check.found});
  take_files(original.model, std::move(packed), result);
  result.ok = true;
}

} // namespace

PackResult pack_program(HostFiles &files, const PackRequest &request) {
  PackResult result;
  try {
    pack_into(files, request, result);
  } catch (const PackRefusal &refusal) {
    result.ok = false;
    result.reason = refusal.reason();
    result.message = refusal.what();
    result.files.clear();
  } catch (const std::exception &error) {
    // Every read is checked before it is made; this is a fault of the
    // packer itself, and nothing is packed.
    result.ok = false;
    result.reason = Refusal::verify_failed;
    result.message = std::string("cannot pack: ") + error.what();
    result.files.clear();
  }
  return result;
}
