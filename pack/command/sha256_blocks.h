// The SHA-256 compression of whole 64-byte blocks into a running state, in
// two forms that give the same state: the portable one, and one by the SHA
// instructions that many x86 processors have, which is used only where the
// processor says at run time that it has them.
#pragma once

#include <stddef.h>
#include <stdint.h>

void sha256_blocks_portable(uint32_t state[8], const uint8_t *blocks,
                            size_t count);

// True where this build and the processor it runs on have the SHA
// instructions (and the SSE4.1 and SSSE3 ones they are used with).
bool processor_hashes_sha256();
// Only where processor_hashes_sha256() said so.
void sha256_blocks_by_processor(uint32_t state[8], const uint8_t *blocks,
                                size_t count);
