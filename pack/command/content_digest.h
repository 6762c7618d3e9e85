// A file's bytes as 64 hexadecimal digits (SHA-256): how the writes tell,
// after an interruption, which of a file's versions a name holds.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The processor's SHA instructions hash about fifteen times as fast where it
// has them; the portable way gives the same digest everywhere.
enum class DigestWay { fastest, portable };

std::string content_digest(const std::vector<uint8_t> &bytes,
                           DigestWay way = DigestWay::fastest);
