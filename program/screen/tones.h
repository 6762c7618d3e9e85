// The PC speaker through timer channel 2 and port 61h.
#pragma once

#include <stdint.h>

void sound_tone(uint16_t pitch, uint16_t duration);
