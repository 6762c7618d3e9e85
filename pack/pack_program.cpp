/*
 * Turns one program into packed files held in memory, or into a refusal. The bytes are taken
 * through a snapshot, unpacked first if LZEXE had packed them, and read into a model; the cut
 * computed from that model yields the packed files. Those are then read again through a second
 * snapshot and compared with the first reading, and only after that do they enter the result. Each
 * step gives up by throwing a PackRefusal, which the public function turns into the result's
 * reason and message.
 */
#include "pack/pack_program.h"

#include "formats/lzexe.h"
#include "pack/cut/packer.h"
#include "pack/cut/table_cut.h"
#include "pack/decode/program_reading.h"
#include "pack/proof/verifier.h"

namespace {

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// Returns the bytes to pack and sets `read` to the file as the host holds it. The two are the same
// buffer unless the program had to be unpacked.
SharedBytes program_bytes(SnapshotFiles &snapshot, const ProgramLocation &place,
                          const PackRequest &request, PackResult &result,
                          SharedBytes &read) {
  std::string problem;
  bool too_large = false;
  const FileSnapshot *file = snapshot.take(place.path, problem, &too_large);
  if (!file)
    refuse(too_large ? Refusal::too_large : Refusal::unreadable, problem);
  // Measured before any unpacking, so for an LZEXE file this is the compressed size, and
  // size_after may come out larger.
  result.size_before = file->bytes->size();
  read = file->bytes;
  if (lzexe_version(*file->bytes) == LzexeVersion::none)
    return file->bytes;
  if (!request.unpacker)
    refuse(Refusal::lzexe_packed,
           "the program is packed with LZEXE; --unpack packs the program "
           "inside it");
  Bytes program;
  if (!request.unpacker(*file->bytes, program, problem))
    refuse(Refusal::lzexe_packed, "cannot unpack it: " + problem);
  result.unpacked = true;
  // The panel's run sees the program inside, as DOS would once unpacked.
  SharedBytes shared = std::make_shared<const Bytes>(std::move(program));
  // From here on the snapshot gives the unpacked bytes for this path; the file's own bytes live on
  // through `read`.
  snapshot.replace(place.path, shared, file->modified);
  return shared;
}

// The packed files read as any program is, on files that hold them.
ReadProgram read_packed(HostFiles &files, const ProgramLocation &place,
                        const PackRequest &request,
                        const ProgramModel &original,
                        const std::vector<SharedBytes> &packed) {
  // A fresh snapshot, with every file of the model replaced, so that no original bytes of the
  // program or its overlays are read in place of packed ones.
  SnapshotFiles snapshot(files, most_program_bytes);
  const LocalTime modified{1990, 3, 25, 12, 0, 0};
  for (size_t f = 0; f < packed.size(); ++f)
    snapshot.replace(original.files[f].path, packed[f], modified);
  try {
    return read_program(snapshot, place, request.settings, packed[0]);
  } catch (const PackRefusal &refusal) {
    // The original has already passed this same reading, so whatever reason is given here, the
    // fault lies in the packed bytes and is reported as verify_failed.
    refuse(Refusal::verify_failed,
           std::string("the packed program is not read as the original: ") +
               refusal.what());
  }
}

void take_files(const ProgramModel &model, std::vector<Bytes> &packed,
                const SharedBytes &read, PackResult &result) {
  for (size_t f = 0; f < packed.size(); ++f) {
    PackedFile file;
    file.path = model.files[f].path;
    file.name = model.files[f].name;
    // For the program this is the file as found, not the model's bytes, which differ from it after
    // unpacking.
    file.read = f == 0 ? read : model.files[f].shared;
    file.original_size =
        f == 0 ? result.size_before : model.files[f].bytes().size();
    // Must come before the move below, which empties packed[f].
    file.changed = packed[f] != model.files[f].bytes();
    file.bytes = std::move(packed[f]);
    result.files.push_back(std::move(file));
  }
  result.size_after = result.files[0].bytes.size();
}

void pack_into(HostFiles &files, const PackRequest &request,
               PackResult &result) {
  const ProgramLocation place = place_of(files, request.path);
  SnapshotFiles snapshot(files, most_program_bytes);
  SharedBytes read;
  SharedBytes bytes = program_bytes(snapshot, place, request, result, read);
  // Read before the run, so that a file that is no MZ program is refused
  // as one, not by what the run makes of it.
  MzProgram mz = read_mz(*bytes);
  const ReadProgram original = read_program(snapshot, place, request.settings,
                                            std::move(bytes), std::move(mz));
  const TableCut cut = cut_of(original.model, original.found);
  result.overlaid = original.model.overlaid;
  if (result.overlaid)
    result.resident_name =
        original.model.records[original.model.resident_record].name;
  result.entries = original.model.n;
  result.duplicates = cut.removed;
  // A table entry takes 16 bytes: 10 removed entries save 160.
  result.memory_saved = cut.removed * 16u;
  // Holds for the early return below, where no packed file exists to measure and the file list
  // stays empty.
  result.size_after = result.size_before;
  result.ok = true;
  if (cut.removed == 0)
    return;
  // Withdrawn until verify_packed has returned without throwing.
  result.ok = false;
  std::vector<Bytes> packed =
      pack_files(original.model, original.analysis, cut);
  // The check reads the packed bytes where they are: it ends before they
  // are handed on.
  std::vector<SharedBytes> shared;
  // These pointers share no ownership and free nothing, so `packed` must not grow or be destroyed
  // while they are in use.
  for (const Bytes &file : packed)
    shared.emplace_back(std::shared_ptr<const Bytes>(), &file);
  const ReadProgram check =
      read_packed(files, place, request, original.model, shared);
  verify_packed(original, cut, check);
  take_files(original.model, packed, read, result);
  result.ok = true;
}

} // namespace

PackResult pack_program(HostFiles &files, const PackRequest &request) {
  PackResult result;
  try {
    pack_into(files, request, result);
  } catch (const PackRefusal &refusal) {
    // The result was filled in place, so sizes and counts found before the refusal remain; only
    // the files are dropped.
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
