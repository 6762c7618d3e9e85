#include "platform/host/settings.h"

namespace {

bool parse_decimal(const std::string &text, uint32_t limit, uint32_t &value) {
  if (text.empty() || text.size() > 7)
    return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + uint32_t(c - '0');
  }
  return value <= limit;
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

bool ends_with_wav(const std::string &text) {
  if (text.size() < 4)
    return false;
  std::string end = text.substr(text.size() - 4);
  for (char &c : end)
    c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".wav";
}

bool parse_sound(const std::string &text, HostOutputs &s) {
  if (text == "auto" || text == "off") {
    s.sound = text == "auto" ? SoundSetting::automatic : SoundSetting::off;
    return true;
  }
  if (!ends_with_wav(text))
    return false;
  s.sound = SoundSetting::wav;
  s.wav_path = text;
  return true;
}

bool parse_screen(const std::string &text, ScreenSetting &screen) {
  if (text == "ansi")
    screen = ScreenSetting::ansi;
  else if (text == "text")
    screen = ScreenSetting::text;
  else if (text == "off")
    screen = ScreenSetting::off;
  else
    return false;
  return true;
}

// One variable's value into the settings; false when it is not valid.
bool apply(const std::string &name, const std::string &value, PcSettings &s,
           HostOutputs &out) {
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
  if (name == "KVNX_SOUND")
    return parse_sound(value, out);
  if (name == "KVNX_SCREEN")
    return parse_screen(value, out.screen);
  if (name == "KVNX_TRACE")
    return !value.empty() && (out.trace_path = value, true);
  if (name == "KVNX_DUMP")
    return !value.empty() && (out.dump_path = value, true);
  return false;
}

const char *const variables[] = {
    "KVNX_DOS_VERSION", "KVNX_VIDEO_MODE", "KVNX_COUNTRY",
    "KVNX_MEMORY",      "KVNX_PASS_NS",    "KVNX_SOUND",
    "KVNX_SCREEN",      "KVNX_TRACE",      "KVNX_DUMP"};

std::string refusal(const std::string &name, const std::string &value) {
  return "kvnx: " + name + ": not a valid value: \"" + value + "\"";
}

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

std::optional<std::string> read_settings(const EnvLookup &env,
                                         const SettingsDefaults &defaults,
                                         PcSettings &settings,
                                         HostOutputs &outputs) {
  settings = PcSettings{};
  outputs = HostOutputs{};
  outputs.screen =
      defaults.stdout_is_terminal ? ScreenSetting::ansi : ScreenSetting::text;
  settings.drives['C' - 'A'].assign(1, '/');
  if (!parse_country(defaults.country, settings.country))
    settings.country = CountrySetting{};
  for (const char *name : variables) {
    std::optional<std::string> value = env(name);
    if (value && !apply(name, *value, settings, outputs))
      return refusal(name, *value);
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("KVNX_DRIVE_") + letter;
    std::optional<std::string> value = env(name.c_str());
    if (!value)
      continue;
    if (value->empty())
      return refusal(name, *value);
    settings.drives[letter - 'A'] = *value;
  }
  return std::nullopt;
}
