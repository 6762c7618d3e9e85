// Numbers, dates and times as the panel shows them, with the country
// format that DOS reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "program/ground/run_state.h"
#include "program/screen/date_time.h"
#include "program/screen/layouts.h"
#include "program/screen/numbers.h"
#include "tests/support/case_names.h"
#include "tests/support/pc_run.h"

namespace {

// The 11 characters of number_text, NULs shown as '_'.
std::string number_chars() {
  std::string text;
  for (int i = 0; i < 11; ++i)
    text += state.number_text[i] == 0 ? '_' : state.number_text[i];
  return text;
}

TEST(Format, NumbersRightAlignedInElevenCharacters) {
  struct Case {
    int32_t value;
    std::string text;
  };
  const Case cases[] = {
      {0, "__________0"},         {-5, "_________-5"},
      {1048560, "____1048560"},   {2147483647, "_2147483647"},
      {INT32_MIN, "-2147483648"}, {12345, "______12345"},
  };
  PcRig rig(quiet_setup());
  for (const Case &c : cases) {
    number_to_text(c.value, 10);
    EXPECT_EQ(number_chars(), c.text) << c.value;
    EXPECT_EQ(state.number_text[11], 0);
  }
}

TEST(Format, PlaceNumberEndsTheFieldText) {
  PcRig rig(quiet_setup());
  char field[20] = "                   ";
  number_to_text(1234, 10);
  char *last = place_number(field);
  EXPECT_EQ(std::string(field), "1234");
  EXPECT_EQ(last, field + 4); // the NUL, so a caller may blank it
  EXPECT_EQ(field[5], ' ');   // the template's tail stays behind it
  // Eleven characters go without a NUL.
  char wide[12] = "XXXXXXXXXXX";
  number_to_text(INT32_MIN, 10);
  last = place_number(wide);
  EXPECT_EQ(std::string(wide, 11), "-2147483648");
  EXPECT_EQ(last, wide + 10);
}

TEST(Format, ByteCountsShownFromParagraphs) {
  PcRig rig(quiet_setup());
  EXPECT_EQ(paragraphs_to_bytes(65535), 1048560u);
  EXPECT_EQ(paragraphs_to_bytes(0x1000'0001), 16u); // the top bits are lost
  rig.call([] { show_byte_count(65535, state.infile_table_size_field); });
  const PcRun run = rig.outcome();
  std::string shown;
  for (int column = 52; column < 60; ++column)
    shown += char(run.char_at(column, 9));
  EXPECT_EQ(shown, "1048560 ");
  EXPECT_EQ(run.attr_at(52, 9), 0x1F);
}

struct DateCase {
  std::string dos, country;
  uint16_t date;
  std::string text;
};

void PrintTo(const DateCase &c, std::ostream *out) {
  *out << "DOS " << c.dos << ", country " << c.country << ": " << c.text;
}

// Such as "Dos330Order1Dot_250390": the DOS version, the country's date
// order and separator, then the digits shown.
std::string date_case_name(const DateCase &c) {
  std::string country = "RefusedCountry";
  if (c.country != "fail")
    country = std::string("Order") + c.country[0] +
              (c.country[1] == '/'   ? "Slash"
               : c.country[1] == '.' ? "Dot"
                                     : "Dash");
  return case_name("dos " + c.dos) + country + "_" + case_name(c.text);
}

class FormatDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatDate, InTheCountryOrder) {
  const DateCase &c = GetParam();
  PcRig rig(quiet_setup(
      {}, {{"KVNX_DOS_VERSION", c.dos}, {"KVNX_COUNTRY", c.country}}));
  char text[9] = {};
  rig.call([&] { format_date(c.date, text, 8); });
  EXPECT_EQ(std::string(text), c.text);
}

constexpr uint16_t packed(int year, int month, int day) {
  return uint16_t((year - 1980) << 9 | month << 5 | day);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDate,
    ::testing::Values(
        DateCase{"3.30", "0/:", 0x1479, " 3/25/90"},
        DateCase{"3.30", "1/:", 0x1479, "25/03/90"},
        DateCase{"3.30", "2/:", 0x1479, "90/03/25"},
        DateCase{"3.30", "0/:", packed(1999, 11, 15), "11/15/99"},
        DateCase{"3.30", "0/:", packed(2000, 1, 1), " 1/01/00"},
        DateCase{"3.30", "1/:", packed(2024, 7, 4), "04/07/24"},
        DateCase{"3.30", "2-:", packed(2024, 7, 4), "24-07-04"},
        // Only DOS 3 is asked for the separators; later ones keep "/".
        DateCase{"3.30", "1.:", 0x1479, "25.03.90"},
        DateCase{"4.00", "1.:", 0x1479, "25/03/90"},
        DateCase{"5.00", "2.:", 0x1479, "90/03/25"},
        DateCase{"2.11", "1.:", 0x1479, "25/03/90"},
        // A refused country request: month/day/year with "/".
        DateCase{"3.30", "fail", 0x1479, " 3/25/90"},
        // A damaged stamp: month 13 shows as its digits.
        DateCase{"3.30", "0/:", packed(1990, 13, 1), "13/01/90"}),
    [](const auto &info) { return date_case_name(info.param); });

TEST(Format, TimeOnATwelveHourClock) {
  struct Case {
    int hours, minutes;
    std::string text;
  };
  const Case cases[] = {{0, 5, " 0:05a"},   {9, 30, " 9:30a"},
                        {12, 0, "12:00p"},  {13, 7, " 1:07p"},
                        {23, 59, "11:59p"}, {11, 0, "11:00a"}};
  PcRig rig(quiet_setup({}, {{"KVNX_COUNTRY", "1.."}}));
  for (const Case &c : cases) {
    char text[7] = {};
    rig.call([&] {
      format_time(uint16_t(c.hours << 11 | c.minutes << 5 | 7), text, 6);
    });
    std::string expected = c.text;
    expected[2] = '.'; // DOS 3's time separator from the country
    EXPECT_EQ(std::string(text), expected);
  }
}

TEST(Format, CountryReadOnceAndOnlyTheCountAsked) {
  PcRig rig(quiet_setup({}, {{"KVNX_COUNTRY", "0/:"}}));
  char text[9] = "XXXXXXXX";
  rig.call([&] {
    format_date(0x1479, text, 5);
    format_time(0, text + 6, 2);
  });
  EXPECT_EQ(std::string(text), " 3/25X 0");
  const std::string trace = rig.outcome().trace;
  EXPECT_EQ(trace, "dos version -> 3.30\ndos country -> 0 / :\n");
}

// A DOS that answers only what the country format asks: its version, and a
// country buffer with any date order word, also one that no DOS defines.
class CountryOnlyPc final : public Pc {
public:
  CountryOnlyPc(uint8_t major, uint16_t order) : major_(major), order_(order) {}
  int country_requests = 0;

  DosVersion dos_version() override { return DosVersion{major_, 30}; }
  bool dos_country(uint8_t *buffer) override {
    ++country_requests;
    for (uint16_t i = 0; i < country_buffer_bytes; ++i)
      buffer[i] = 0;
    buffer[0] = uint8_t(order_);
    buffer[1] = uint8_t(order_ >> 8);
    buffer[11] = '-';
    buffer[13] = '.';
    return true;
  }
  // Nothing else is asked for while a date is formatted.
  void dos_resize(uint16_t, uint16_t) override {}
  bool dos_alloc(uint16_t, uint16_t &) override { return false; }
  bool dos_open(const char *, uint8_t, uint16_t &) override { return false; }
  bool dos_close(uint16_t) override { return false; }
  bool dos_read(uint16_t, uint16_t, uint8_t *, uint16_t &) override {
    return false;
  }
  bool dos_read_far(uint16_t, uint16_t, FarPtr, uint16_t &) override {
    return false;
  }
  bool dos_seek(uint16_t, uint32_t) override { return false; }
  bool dos_filetime(uint16_t, uint16_t &, uint16_t &) override { return false; }
  [[noreturn]] void dos_exit(uint8_t) override { std::abort(); }
  uint16_t psp_segment() override { return 0; }
  uint16_t stack_top_paragraph() override { return 0; }
  uint8_t peek(FarPtr) override { return 0; }
  void poke(FarPtr, uint8_t) override {}
  void copy_from(FarPtr, uint8_t *, uint16_t) override {}
  void copy_to(FarPtr, const uint8_t *, uint16_t) override {}
  uint8_t bios_video_mode() override { return 3; }
  void bios_cursor_shape(uint8_t, uint8_t) override {}
  void bios_cursor_position(uint8_t, uint8_t, uint8_t) override {}
  void bios_scroll_up(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t,
                      uint8_t) override {}
  void port_out(uint8_t, uint8_t) override {}
  uint8_t port_in(uint8_t) override { return 0; }
  void busy_wait(uint16_t) override {}

private:
  uint8_t major_;
  uint16_t order_;
};

// A date order that DOS does not define reads as month/day/year, with the
// separators DOS 3 gives; a DOS major version of 0 is not asked at all.
TEST(Format, UndefinedDateOrderAndDosZero) {
  struct Case {
    uint8_t major;
    uint16_t order;
    std::string text;
    int country_requests;
  };
  const Case cases[] = {{3, 3, " 3-25-90", 1},
                        {3, 0x0100, " 3-25-90", 1},
                        {3, 0xFFFF, " 3-25-90", 1},
                        {3, 1, "25-03-90", 1},
                        {0, 1, " 3/25/90", 0}};
  Pc *const before = machine;
  for (const Case &c : cases) {
    CountryOnlyPc dos(c.major, c.order);
    machine = &dos;
    state = run_start;
    char text[9] = {};
    format_date(0x1479, text, 8);
    EXPECT_EQ(std::string(text), c.text) << c.order;
    EXPECT_EQ(dos.country_requests, c.country_requests) << c.order;
  }
  machine = before;
  state = run_start;
}

} // namespace
