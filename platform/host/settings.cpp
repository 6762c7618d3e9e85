/*
 * Resets both result structs, then fills them in a fixed order: machine settings, output
 * variables, drive letters A to Z. The first refused value ends the reading and its refusal text
 * is returned, so the structs can be partly filled then and are complete only when nullopt comes
 * back. An output or drive variable that is not set leaves the earlier value in place.
 */
#include "platform/host/settings.h"

namespace {

bool ends_with_wav(const std::string &text) {
  if (text.size() < 4)
    return false;
  std::string end = text.substr(text.size() - 4);
  for (char &c : end)
    c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".wav";
}

bool parse_sound(const std::string &text, HostOutputs &s) {
  // Set for an explicit "auto" too, which tells it apart from an unset variable with the same
  // SoundSetting.
  s.sound_asked = true;
  if (text == "auto" || text == "off") {
    s.sound = text == "auto" ? SoundSetting::automatic : SoundSetting::off;
    return true;
  }
  // The two words must match in lower case, but the extension may be in any case: "Out.WAV" passes
  // and is kept as typed.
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

// One output variable's value into the outputs; false when it is not valid.
bool apply(const std::string &name, const std::string &value,
           HostOutputs &out) {
  if (name == "KVNX_SOUND")
    return parse_sound(value, out);
  if (name == "KVNX_SCREEN")
    return parse_screen(value, out.screen);
  // The comma expression stores the path and yields true; an empty value stops at the && and is
  // refused with the path untouched.
  if (name == "KVNX_TRACE")
    return !value.empty() && (out.trace_path = value, true);
  if (name == "KVNX_DUMP")
    return !value.empty() && (out.dump_path = value, true);
  return false;
}

const char *const output_variables[] = {"KVNX_SOUND", "KVNX_SCREEN",
                                        "KVNX_TRACE", "KVNX_DUMP"};

} // namespace

std::optional<std::string> read_settings(const EnvLookup &env,
                                         const SettingsDefaults &defaults,
                                         PcSettings &settings,
                                         HostOutputs &outputs) {
  settings = PcSettings{};
  outputs = HostOutputs{};
  outputs.screen =
      defaults.stdout_is_terminal ? ScreenSetting::ansi : ScreenSetting::text;
  // Index 2, drive C, starts at the host's root; KVNX_DRIVE_C overrides it in the last loop.
  settings.drives['C' - 'A'].assign(1, '/');
  if (auto refusal = read_machine_settings(env, defaults.country, settings))
    return refusal;
  for (const char *name : output_variables) {
    std::optional<std::string> value = env(name);
    if (value && !apply(name, *value, outputs))
      return setting_refusal(name, *value);
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("KVNX_DRIVE_") + letter;
    std::optional<std::string> value = env(name.c_str());
    if (!value)
      continue;
    if (value->empty())
      return setting_refusal(name, *value);
    settings.drives[letter - 'A'] = *value;
  }
  return std::nullopt;
}
