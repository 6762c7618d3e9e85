#include "platform/host/locale_country.h"

#include <langinfo.h>
#include <locale.h>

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

std::string locale_name(const EnvLookup &env) {
  for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
    std::optional<std::string> value = env(name);
    if (value && !value->empty())
      return *value;
  }
  return "C";
}

} // namespace

std::string country_from_formats(const std::string &date_format,
                                 const std::string &time_format) {
  std::string date = expand(date_format);
  std::string time = expand(time_format);
  return std::string{date_order(date), separator(date, date_fields, '/'),
                     separator(time, time_fields, ':')};
}

std::string country_from_locale(const EnvLookup &env) {
  std::string name = locale_name(env);
  if (locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), locale_t(0))) {
    std::string text = country_from_formats(nl_langinfo_l(D_FMT, loc),
                                            nl_langinfo_l(T_FMT, loc));
    freelocale(loc);
    return text;
  }
  for (const KnownLocale &known : known_locales)
    if (name.rfind(known.prefix, 0) == 0)
      return country_from_formats(known.date_format, known.time_format);
  return "0/:";
}
