#include "pack/decode/program_reading.h"

#include "pack/ground/refusal.h"
#include "platform/emulated_pc/dos_paths.h"

namespace {

// Overlay files are found by the names their records hold, beside the
// program, as the emulated DOS finds a name: letter case aside.
OverlayOpener opener_in(SnapshotFiles &files, const std::string &dir,
                        const PcSettings &settings) {
  return [&files, dir, settings](const std::string &name, ProgramFile &file,
                                 std::string &problem) {
    const std::string path =
        resolve_dos_path(name, DriveMap{settings.drives, dir}, files);
    if (path.empty()) {
      problem = "not found beside the program";
      return false;
    }
    // The file itself, where a link leads: that is the one rewritten.
    const std::string real = files.real_path(path).value_or(path);
    const FileSnapshot *found = files.take(real, problem);
    if (!found)
      return false;
    file = ProgramFile{real, name, found->bytes};
    return true;
  };
}

PanelFindings panel_of(SnapshotFiles &files, const ProgramLocation &place,
                       const PcSettings &settings) {
  const size_t opened_before = files.opened().size();
  // The program adds ".EXE" only to a name without a full stop: a name
  // without one is given its final full stop, as DOS writes that name.
  const std::string dos_name =
      place.name.find('.') == std::string::npos ? place.name + "." : place.name;
  PanelFindings found = run_panel(files, place.dir, dos_name, settings);
  if (files.opened().size() == opened_before ||
      files.opened()[opened_before] != place.path)
    refuse(Refusal::other_file,
           "DOS opens another file for it, whose name differs only in letter "
           "case");
  found.opened = place.path;
  return found;
}

} // namespace

ProgramLocation place_of(HostFiles &files, const std::string &path) {
  const std::optional<std::string> real = files.real_path(path);
  if (!real || files.kind(*real) != HostFileKind::regular)
    refuse(Refusal::unreadable, "not a file that can be read");
  // The name as its directory stores it, which is the one the emulated DOS
  // opens: on a volume that ignores letter case "esto.exe" and "ESTO.EXE"
  // are one file, and the user may have typed either.
  const size_t slash = real->rfind('/');
  const std::string dir = slash == 0 ? "/" : real->substr(0, slash);
  const std::string name =
      stored_entry_name(dir, real->substr(slash + 1), files);
  return ProgramLocation{real->substr(0, slash + 1) + name, dir, name};
}

ReadProgram read_program(SnapshotFiles &files, const ProgramLocation &place,
                         const PcSettings &settings,
                         std::shared_ptr<const std::vector<uint8_t>> bytes,
                         MzProgram mz) {
  ReadProgram reading;
  reading.found = panel_of(files, place, settings);
  reading.model = model_program(
      ProgramFile{place.path, place.name, std::move(bytes)}, std::move(mz),
      reading.found, opener_in(files, place.dir, settings));
  reading.analysis = analyse_program(reading.model, reading.found);
  return reading;
}

ReadProgram read_program(SnapshotFiles &files, const ProgramLocation &place,
                         const PcSettings &settings,
                         std::shared_ptr<const std::vector<uint8_t>> bytes) {
  MzProgram mz = read_mz(*bytes);
  return read_program(files, place, settings, std::move(bytes), std::move(mz));
}

ReadProgram read_program_file(HostFiles &files, const std::string &path,
                              const PcSettings &settings) {
  const ProgramLocation place = place_of(files, path);
  SnapshotFiles snapshot(files, most_program_bytes);
  std::string problem;
  const FileSnapshot *file = snapshot.take(place.path, problem);
  if (!file)
    refuse(Refusal::unreadable, problem);
  return read_program(snapshot, place, settings, file->bytes);
}
