#include "platform/emulated_pc/machine_settings.h"

#include "platform/emulated_pc/quoted_path.h"

namespace {

// Decimal digits, as many as given (leading zeros too), up to `limit`. The
// value is checked at every digit, so that it never grows past what 32
// bits hold (every limit is far below that).
bool parse_decimal(const std::string &text, uint32_t limit, uint32_t &value) {
  if (text.empty())
    return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + uint32_t(c - '0');
    if (value > limit)
      return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool parse_version(const std::string &text, DosVersion &version) {
  if (text.size() != 4 || !is_digit(text[0]) || text[1] != '.' ||
      !is_digit(text[2]) || !is_digit(text[3]))
    return false;
  version.major = uint8_t(text[0] - '0');
  version.minor = uint8_t((text[2] - '0') * 10 + (text[3] - '0'));
  return true;
}

bool parse_switch(const std::string &text, bool &on) {
  if (text != "on" && text != "off")
    return false;
  on = text == "on";
  return true;
}

// One machine variable's value into the settings; false when it is not
// valid.
bool apply(const std::string &name, const std::string &value, PcSettings &s) {
  uint32_t n = 0;
  if (name == "KVNX_DOS_VERSION")
    return parse_version(value, s.dos_version);
  if (name == "KVNX_VIDEO_MODE")
    return parse_decimal(value, 255, n) && (s.video_mode = uint8_t(n), true);
  if (name == "KVNX_COUNTRY")
    return parse_country(value, s.country);
  if (name == "KVNX_MEMORY")
    return parse_decimal(value, 600, n) && (s.memory_kib = uint16_t(n), true);
  if (name == "KVNX_PASS_NS")
    return parse_decimal(value, 1000000, n) && (s.pass_ns = n, true);
  if (name == "KVNX_UNPACK")
    return parse_switch(value, s.unpack);
  return false;
}

const char *const machine_variables[] = {"KVNX_DOS_VERSION", "KVNX_VIDEO_MODE",
                                         "KVNX_COUNTRY",     "KVNX_MEMORY",
                                         "KVNX_PASS_NS",     "KVNX_UNPACK"};

} // namespace

bool parse_country(const std::string &text, CountrySetting &country) {
  if (text == "fail") {
    country = CountrySetting{};
    country.fails = true;
    return true;
  }
  auto printable = [](char c) { return c >= 0x20 && c <= 0x7E; };
  if (text.size() != 3 || text[0] < '0' || text[0] > '2' ||
      !printable(text[1]) || !printable(text[2]))
    return false;
  country = CountrySetting{false, uint8_t(text[0] - '0'), text[1], text[2]};
  return true;
}

// The value as the trace writes a path, so that whatever bytes it holds,
// the refusal stays one line of plain text.
std::string setting_refusal(const std::string &name, const std::string &value) {
  return name + ": not a valid value: " + quoted_path(value);
}

std::optional<std::string>
read_machine_settings(const EnvLookup &env, const std::string &default_country,
                      PcSettings &settings) {
  if (!parse_country(default_country, settings.country))
    settings.country = CountrySetting{};
  for (const char *name : machine_variables) {
    std::optional<std::string> value = env(name);
    if (value && !apply(name, *value, settings))
      return setting_refusal(name, *value);
  }
  return std::nullopt;
}
