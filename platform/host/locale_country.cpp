#include "platform/host/locale_country.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace {

struct KnownLocale {
  const char *prefix;
  const char *date_format;
  const char *time_format;
};

// The formats of common locales, for hosts without their locale data.
const KnownLocale known_locales[] = {
    {"en_US", "%m/%d/%Y", "%r"},
    {"en_GB", "%d/%m/%y", "%T"},
    {"de_", "%d.%m.%Y", "%T"},
    {"fr_", "%d/%m/%Y", "%T"},
    {"it_", "%d/%m/%Y", "%T"},
    {"es_", "%d/%m/%y", "%T"},
    {"nl_", "%d-%m-%y", "%T"},
    {"sv_SE", "%Y-%m-%d", "%H:%M:%S"},
    {"fi_FI", "%d.%m.%Y", "%H.%M.%S"},
    {"ja_JP", "%Y年%m月%d日", "%H時%M分%S秒"},
    {"zh_CN", "%Y年%m月%d日", "%H时%M分%S秒"},
    {"ru_RU", "%d.%m.%Y", "%T"},
};

// Stand-ins for the fields in an expanded format, bytes that no format
// text holds.
constexpr char day = '\x01', month = '\x02', year = '\x03', hour = '\x04',
               minute = '\x05';
const std::string date_fields{day, month, year};
const std::string time_fields{hour, minute};

// The fields that a conversion letter stands for.
std::string fields_of(char conversion) {
  switch (conversion) {
  case 'd':
  case 'e':
    return {day};
  case 'm':
    return {month};
  case 'y':
  case 'Y':
    return {year};
  case 'D':
    return {month, '/', day, '/', year};
  case 'F':
    return {year, '-', month, '-', day};
  case 'T':
  case 'R':
  case 'r':
    return {hour, ':', minute};
  case 'H':
  case 'I':
    return {hour};
  case 'M':
    return {minute};
  default:
    return "";
  }
}

// The format with each conversion replaced by its field letters and other
// text kept, so that "%d.%m.%Y" reads day, '.', month, '.', year.
std::string expand(const std::string &format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    size_t c = i + 1;
    while (c < format.size() && (format[c] == 'E' || format[c] == 'O'))
      ++c;
    out += fields_of(format[c]);
    i = c;
  }
  return out;
}

// The byte between the first two fields, when it is a plain ASCII mark.
char separator(const std::string &expanded, const std::string &fields,
               char fallback) {
  size_t first = expanded.find_first_of(fields);
  if (first == std::string::npos || first + 2 >= expanded.size())
    return fallback;
  char mark = expanded[first + 1];
  bool next_is_field = fields.find(expanded[first + 2]) != std::string::npos;
  return mark > 0x20 && mark < 0x7F && next_is_field ? mark : fallback;
}

char date_order(const std::string &expanded) {
  for (char c : expanded) {
    if (c == month)
      return '0';
    if (c == day)
      return '1';
    if (c == year)
      return '2';
  }
  return '0';
}

std::optional<std::string> named_locale(const EnvLookup &env) {
  for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
    std::optional<std::string> value = env(name);
    if (value && !value->empty())
      return *value;
  }
  return std::nullopt;
}

#ifdef _WIN32
// A Windows date or time picture ("dd.MM.yyyy", "HH:mm:ss") in the
// conversions of strftime that country_from_formats reads.
std::string strftime_of_picture(const wchar_t *picture) {
  std::string format;
  for (const wchar_t *c = picture; *c; ++c) {
    switch (*c) {
    case L'd':
      format += "%d";
      break;
    case L'M':
      format += "%m";
      break;
    case L'y':
      format += "%Y";
      break;
    case L'H':
    case L'h':
      format += "%H";
      break;
    case L'm':
      format += "%M";
      break;
    case L's':
      format += "%S";
      break;
    default:
      if (*c < 0x80)
        format += char(*c);
      continue;
    }
    while (c[1] == *c) // "dd", "yyyy": one field
      ++c;
  }
  return format;
}

// The user's own formats, as the regional settings have them.
std::optional<std::string> country_of_host_locale(const std::string &) {
  wchar_t date[80], time[80];
  if (!GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, date, 80) ||
      !GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, time, 80))
    return std::nullopt;
  return country_from_formats(strftime_of_picture(date),
                              strftime_of_picture(time));
}
#else
// The formats of the host's locale data for `name`.
std::optional<std::string> country_of_host_locale(const std::string &name) {
  locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), locale_t(0));
  if (!loc)
    return std::nullopt;
  std::string text = country_from_formats(nl_langinfo_l(D_FMT, loc),
                                          nl_langinfo_l(T_FMT, loc));
  freelocale(loc);
  return text;
}
#endif

} // namespace

std::string country_from_formats(const std::string &date_format,
                                 const std::string &time_format) {
  std::string date = expand(date_format);
  std::string time = expand(time_format);
  return std::string{date_order(date), separator(date, date_fields, '/'),
                     separator(time, time_fields, ':')};
}

// On Windows a locale named in the environment (as a build script or a
// POSIX shell sets it) is read from the table; without one, the user's
// regional settings hold.
std::string country_from_locale(const EnvLookup &env) {
  std::optional<std::string> named = named_locale(env);
#ifdef _WIN32
  if (!named)
    if (std::optional<std::string> text = country_of_host_locale(""))
      return *text;
#endif
  const std::string name = named ? *named : "C";
#ifndef _WIN32
  if (std::optional<std::string> text = country_of_host_locale(name))
    return *text;
#endif
  for (const KnownLocale &known : known_locales)
    if (name.rfind(known.prefix, 0) == 0)
      return country_from_formats(known.date_format, known.time_format);
  return "0/:";
}
