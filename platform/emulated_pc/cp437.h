// Code page 437, the PC's character set, as Unicode.
#pragma once

#include <stdint.h>

#include <string>

uint16_t cp437_code_point(uint8_t byte);
void append_utf8(std::string &out, uint16_t code_point);
void append_cp437(std::string &out, uint8_t byte);
