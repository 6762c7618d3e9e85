/*
 * Parses JSON by recursive descent over one string and one shared position, and holds a UTF-8
 * decoder and a CSV splitter beside it. read_json makes a Reader for one text; document reads one
 * value, and read_value picks a reader by the first character, with arrays and objects coming back
 * to it one level deeper. A failure records a message and an empty result travels up through the
 * callers. Strings pass through utf8_sequence before their bytes are copied, while read_csv works
 * on its own.
 */
#include "tests/support/json_reader.h"

#include <stdint.h>

namespace {

// The bounds check comes first, so a sequence cut short by the end of the text fails like one with
// a wrong byte.
bool follows(const std::string &text, size_t at) {
  return at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80;
}

// The point must be no surrogate and at most 0x10FFFF, which read_escape ensures. Example: 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string &out, uint32_t point) {
  if (point < 0x80) {
    out += char(point);
  } else if (point < 0x800) {
    out += char(0xC0 | point >> 6);
    out += char(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += char(0xE0 | point >> 12);
    out += char(0x80 | (point >> 6 & 0x3F));
    out += char(0x80 | (point & 0x3F));
  } else {
    out += char(0xF0 | point >> 18);
    out += char(0x80 | (point >> 12 & 0x3F));
    out += char(0x80 | (point >> 6 & 0x3F));
    out += char(0x80 | (point & 0x3F));
  }
}

class Reader {
public:
  explicit Reader(const std::string &text) : text_(text) {}

  std::optional<JsonValue> document(std::string &error) {
    std::optional<JsonValue> value = read_value(0);
    skip_blanks();
    // Checked only after a value was read; otherwise the failure already has its message.
    if (value && at_ != text_.size())
      fail("text after the document");
    error = error_;
    return error_.empty() ? value : std::nullopt;
  }

private:
  // The outermost value has depth 0, so depth 64 is still read and a value at depth 65 fails. This
  // bounds the recursion, and with it the stack.
  static constexpr int deepest = 64;

  void fail(const std::string &why) {
    // The first failure wins, as it is the closest to the cause: a bad escape in a member's name
    // keeps its message although read_object then reports one too.
    if (error_.empty())
      error_ = why + " at byte " + std::to_string(at_);
  }
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool take(char c) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Skips no blanks, since read_escape needs the second half of a surrogate pair to follow at
  // once. What comes after the word is left to the caller: in "truex" the x is refused as text
  // after the document.
  bool take_word(const char *word) {
    const std::string w = word;
    if (text_.compare(at_, w.size(), w) != 0)
      return false;
    at_ += w.size();
    return true;
  }

  std::optional<JsonValue> read_value(int depth) {
    skip_blanks();
    if (depth > deepest || at_ >= text_.size()) {
      fail("no value");
      return std::nullopt;
    }
    JsonValue value;
    const char c = text_[at_];
    if (c == '{')
      return read_object(depth);
    if (c == '[')
      return read_array(depth);
    if (c == '"') {
      value.kind = JsonValue::string;
      if (!read_string(value.text))
        return std::nullopt;
      return value;
    }
    if (take_word("true") || take_word("false")) {
      value.kind = JsonValue::boolean;
      // c was taken before take_word moved the position, so it still tells the two words apart.
      value.truth = c == 't';
      return value;
    }
    if (take_word("null"))
      return value;
    // Any other character ends up here, so an unknown word is reported as "not a number".
    return read_number();
  }

  std::optional<JsonValue> read_number() {
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
        ++at_;
      return at_ - from;
    };
    if (at_ < text_.size() && text_[at_] == '-')
      ++at_;
    // A leading zero must be the only whole digit: "0", "-0" and "0.5" pass, "01" does not.
    const bool zero = at_ < text_.size() && text_[at_] == '0';
    const size_t whole = digits();
    if (whole == 0 || (zero && whole > 1)) {
      fail("not a number");
      return std::nullopt;
    }
    // The comma operator steps over the point before the digits are counted, so "1." fails here.
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, digits() == 0)) {
      fail("no digits after the point");
      return std::nullopt;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
        ++at_;
      if (digits() == 0) {
        fail("no digits in the exponent");
        return std::nullopt;
      }
    }
    JsonValue value;
    value.kind = JsonValue::number;
    // The number is kept as its characters, so nothing is rounded and no size overflows.
    value.text = text_.substr(start, at_ - start);
    return value;
  }

  // Moves past each digit it accepts and stops on the first character that is none.
  bool read_hex4(uint32_t &unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      if (at_ >= text_.size())
        return false;
      const char h = text_[at_];
      const int v = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
      if (v < 0)
        return false;
      unit = unit << 4 | uint32_t(v);
    }
    return true;
  }

  // The caller has checked that a character follows the backslash. The two strings run in
  // parallel: the index of a letter in the first gives its meaning in the second, so they must
  // keep the same order.
  bool read_escape(std::string &out) {
    const char e = text_[at_++];
    const char *plain = "\"\\/bfnrt";
    const char *meant = "\"\\/\b\f\n\r\t";
    for (int i = 0; plain[i]; ++i)
      if (e == plain[i]) {
        out += meant[i];
        return true;
      }
    uint32_t unit = 0;
    if (e != 'u' || !read_hex4(unit))
      return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return false; // a low surrogate alone
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      uint32_t low = 0;
      if (!take_word("\\u") || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF)
        return false;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // largest pair gives 0x10FFFF.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, unit);
    return true;
  }

  // Expects the position on the opening quote and leaves it after the closing one. On failure
  // `out` may hold the part read so far.
  bool read_string(std::string &out) {
    ++at_; // the opening quote
    while (at_ < text_.size() && text_[at_] != '"') {
      const uint8_t byte = uint8_t(text_[at_]);
      if (byte < 0x20) {
        fail("a control character in a string");
        return false;
      }
      if (byte == '\\') {
        ++at_;
        if (at_ >= text_.size() || !read_escape(out)) {
          fail("a bad escape");
          return false;
        }
        continue;
      }
      uint32_t point = 0;
      const size_t length = utf8_sequence(text_, at_, point);
      if (length == 0) {
        fail("a byte that is no UTF-8");
        return false;
      }
      out.append(text_, at_, length);
      at_ += length;
    }
    if (at_ >= text_.size()) {
      fail("a string not closed");
      return false;
    }
    ++at_;
    return true;
  }

  std::optional<JsonValue> read_array(int depth) {
    ++at_;
    JsonValue value;
    value.kind = JsonValue::array;
    // The empty array is settled before the loop. After a comma a value is required, so "[1,]"
    // fails when read_value meets the bracket.
    if (take(']'))
      return value;
    do {
      std::optional<JsonValue> item = read_value(depth + 1);
      if (!item)
        return std::nullopt;
      value.items.push_back(std::move(*item));
    } while (take(','));
    if (!take(']')) {
      fail("an array not closed");
      return std::nullopt;
    }
    return value;
  }

  std::optional<JsonValue> read_object(int depth) {
    ++at_;
    JsonValue value;
    value.kind = JsonValue::object;
    if (take('}'))
      return value;
    do {
      // The quote is tested directly below, without take, so blanks have to be skipped first.
      skip_blanks();
      std::string name;
      if (at_ >= text_.size() || text_[at_] != '"' || !read_string(name) ||
          !take(':')) {
        fail("a member without its name");
        return std::nullopt;
      }
      std::optional<JsonValue> member = read_value(depth + 1);
      if (!member)
        return std::nullopt;
      // Set only now because read_value returns a fresh value. Repeated names are all kept, in
      // their order in the text.
      member->name = std::move(name);
      value.items.push_back(std::move(*member));
    } while (take(','));
    if (!take('}')) {
      fail("an object not closed");
      return std::nullopt;
    }
    return value;
  }

  // Only a reference, so the text must outlive the Reader.
  const std::string &text_;
  size_t at_ = 0;
  std::string error_;
};

} // namespace

// With repeated names the first one is found. The pointer leads into items and holds only while
// that vector is unchanged.
const JsonValue *JsonValue::member(const std::string &name) const {
  for (const JsonValue &item : items)
    if (kind == object && item.name == name)
      return &item;
  return nullptr;
}

std::optional<JsonValue> read_json(const std::string &document,
                                   std::string &error) {
  return Reader(document).document(error);
}

// `at` must lie before the end: the end itself would read as a NUL of length 1.
size_t utf8_sequence(const std::string &text, size_t at, uint32_t &point) {
  const uint8_t lead = uint8_t(text[at]);
  const size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
  if (length == 0 || lead > 0xF7)
    return 0;
  // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if (!follows(text, at + k))
      return 0;
    point = point << 6 | (uint8_t(text[at + k]) & 0x3F);
  }
  // The smallest point that needs each length, indexed by length. C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF ||
      (point >= 0xD800 && point <= 0xDFFF))
    return 0;
  return length;
}

std::optional<std::vector<std::vector<std::string>>>
read_csv(const std::string &text) {
  std::vector<std::vector<std::string>> records;
  size_t at = 0;
  while (at < text.size()) {
    std::vector<std::string> record;
    // One field a turn. A comma at the very end leads to one more turn and an empty last field; an
    // empty line is a record of one empty field.
    for (bool more = true; more;) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        for (++at;; ++at) {
          if (at >= text.size())
            return std::nullopt; // not closed
          if (text[at] != '"') {
            field += text[at];
          } else if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            // Together with the loop's own step this passes both quotes of a doubled pair, so
            // "a""b" in quotes yields one quote between a and b.
            ++at;
          } else {
            ++at;
            break;
          }
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\n') {
          // A carriage return is accepted only within quotes, so lines ending in CR LF are
          // refused.
          if (text[at] == '"' || text[at] == '\r')
            return std::nullopt;
          field += text[at++];
        }
      }
      record.push_back(std::move(field));
      if (at >= text.size() || text[at] == '\n') {
        more = false;
        // May step one past the end, which the outer loop's comparison allows for. A final LF adds
        // no empty record.
        ++at;
      } else if (text[at] == ',') {
        ++at;
      } else {
        return std::nullopt; // text after a closing quote
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}
