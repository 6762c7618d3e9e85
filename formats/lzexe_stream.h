// The packed data of an LZEXE 0.91 file undone into the image of the
// program it holds (formats/lzexe.h rebuilds the MZ file around it).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <span>

// Unpacks the stream `data` into `image`, which has room for
// lzexe_output_limit bytes; `made` is then the image's size. A stream cut
// short, a copy from before the image's start or an image larger than
// the limit gives false and the problem. The image's bytes are written
// before they are read: it need not be cleared.
bool unpack_lzexe_stream(std::span<const uint8_t> data, uint8_t *image,
                         size_t &made, const char *&problem);
