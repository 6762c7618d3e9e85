// The default country setting from the host locale: the date order and the
// two separators of its date and time formats.
#pragma once

#include <string>

#include "platform/host/settings.h"

// From strftime formats such as "%d.%m.%Y" and "%H:%M:%S": the country
// setting text, "0/:" where they say nothing usable.
std::string country_from_formats(const std::string &date_format,
                                 const std::string &time_format);

// The locale named by LC_ALL, then LC_TIME, then LANG; its formats come
// from the host's locale data, or from a short table of well-known locales
// when that data is not installed.
std::string country_from_locale(const EnvLookup &env);
