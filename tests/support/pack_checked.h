// kvnx-pack's check path on real corpus programs with bytes changed, for
// the fuzz target and the replay of its findings. The input picks a program
// and a list of patches, each aimed at a part of it (the header and its
// relocations, the first 64 KiB of code, the end of the image where the
// table and DGROUP lie, an overlay file, anywhere) or cutting a file short.
// Whatever the input, the packer must not crash or hang, and must not make
// a program it then cannot prove; where it packs, the packed table must
// be, by a count of the check's own, the original's distinct entries in
// the order of their first appearance, each once, with a plain program's
// file shorter by 16 bytes for each entry removed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

// The broken properties; none for a sound run, or where the corpus
// programs are not in `corpus`.
std::vector<std::string>
faults_of_pack_input(const uint8_t *data, size_t size,
                     const std::filesystem::path &corpus);
