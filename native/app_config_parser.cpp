// Reading the record from the settings file's text. The JSON library's event interface
// does the lexing and syntax; the handler below applies the record's own rules as the
// events arrive, so the first error of either kind ends the reading where it occurred.
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "native/app_config.h"
#include "native/app_config_fields.h"
#include "shell/bridge/args.h"

namespace corvane::native {

namespace {

using shell::Json;

// Counts the bytes the lexer has taken from the text. The library reports no position to
// the event handler, and the record's own errors need one.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  std::size_t* taken_;
};

// What went wrong, from the library's message: it reads "[json.exception.parse_error.101]
// parse error at line 1, column 5: <what went wrong>", or "[json.exception.out_of_range.406]
// <what went wrong>". The id means nothing to the reader of the text, and the position is
// given in the form every other message here has.
std::string_view library_message(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (auto close = what.find("] "); close != std::string_view::npos)
      what.remove_prefix(close + 2);
  }
  if (what.starts_with("parse error")) {
    if (auto colon = what.find(": "); colon != std::string_view::npos)
      what.remove_prefix(colon + 2);
  }
  return what;
}

bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class RecordReader final : public nlohmann::json_sax<Json> {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}

  std::size_t* taken() { return &taken_; }
  AppConfig& config() { return config_; }
  const std::string& failure() const { return failure_; }

  // A byte-order mark is no JSON whitespace, though the library would pass over it.
  bool refuse_byte_order_mark() {
    if (!text_.starts_with("\xEF\xBB\xBF")) return false;
    failure_ = "expected value" + position(1);
    return true;
  }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value, true); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value, true); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(value, true); }
  bool string(string_t& value) override { return scalar(std::move(value)); }
  bool binary(binary_t& value) override { return scalar(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override { return open(Form::Object); }
  bool start_array(std::size_t) override { return open(Form::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    if (depth_ != 1) return true;
    pending_ = app_config_field(key);
    if (pending_ == AppConfigField::Skip) return true;
    const unsigned bit = 1u << static_cast<unsigned>(pending_);
    if ((seen_ & bit) != 0) return fail("duplicate field `" + key + "`", taken_);
    seen_ |= bit;
    return true;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    if (finished_) {
      failure_ = "trailing characters" + position(first_byte_after(end_) + 1);
      return false;
    }
    if (form_ == Form::Array && depth_ == 1 && elements_ == kAppConfigFieldCount) {
      if (auto failure = twelfth_element()) {
        failure_ = *failure;
        return false;
      }
    }
    // A number too large to hold is reported once the lexer has read past its end.
    constexpr int kNumberOverflow = 406;
    const std::size_t at = ex.id == kNumberOverflow ? number_end() : taken_;
    failure_ = std::string(library_message(ex.what())) + position(std::min(at, text_.size()));
    return false;
  }

  // The library ends the text at a NUL byte, so whatever follows one after the value
  // reaches no handler: it is judged here, as any other byte after the value would be.
  bool refuse_trailing_bytes() {
    const std::size_t next = first_byte_after(end_);
    if (next >= text_.size()) return false;
    failure_ = "trailing characters" + position(next + 1);
    return true;
  }

 private:
  enum class Form { None, Object, Array };

  // " at line L column C", C counting the bytes taken on that line.
  std::string position(std::size_t offset) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
  }

  bool fail(std::string message, std::size_t offset) {
    failure_ = std::move(message) + position(offset);
    return false;
  }

  // The lexer reads one byte past a number to find its end, unless the text ended there;
  // a JSON number always ends in a digit.
  std::size_t number_end() const {
    if (taken_ > 0 && taken_ <= text_.size() && !is_digit(text_[taken_ - 1])) return taken_ - 1;
    return taken_;
  }

  std::size_t first_byte_after(std::size_t offset) const {
    while (offset < text_.size() && is_json_whitespace(text_[offset])) ++offset;
    return offset;
  }

  // The array form met something after its eleventh element. The comma is the error: a
  // trailing comma when the array closes right after it, trailing characters otherwise.
  // Nothing when no comma follows (then the syntax error is the library's).
  std::optional<std::string> twelfth_element() const {
    const std::size_t comma = first_byte_after(eleventh_end_);
    if (comma >= text_.size() || text_[comma] != ',') return std::nullopt;
    const std::size_t next = first_byte_after(comma + 1);
    if (next < text_.size() && text_[next] == ']') return "trailing comma" + position(next + 1);
    return "trailing characters" + position(comma + 1);
  }

  // The field the next value at the record's own level fills, or the error that ends the
  // reading. Positions past the eleventh are an error, not skipped.
  std::optional<AppConfigField> next_field() {
    if (form_ == Form::Object) return pending_;
    if (elements_ == kAppConfigFieldCount) {
      failure_ = twelfth_element().value_or("trailing characters" + position(taken_));
      return std::nullopt;
    }
    return static_cast<AppConfigField>(++elements_);
  }

  bool scalar(Json value, bool is_number = false) {
    if (depth_ > 1) return true;
    const std::size_t end = is_number ? number_end() : taken_;
    if (depth_ == 0) return fail(shell::invalid_type(value, app_config_expecting()), end);
    std::optional<AppConfigField> field = next_field();
    if (!field) return false;
    if (*field == AppConfigField::Skip) return true;
    if (auto failure = detail::set_field(config_, *field, value)) return fail(*failure, end);
    if (form_ == Form::Array && elements_ == kAppConfigFieldCount) eleventh_end_ = end;
    return true;
  }

  bool open(Form form) {
    if (depth_ == 0) {
      form_ = form;
    } else if (depth_ == 1) {
      std::optional<AppConfigField> field = next_field();
      if (!field) return false;
      if (*field != AppConfigField::Skip) {
        const Json empty = form == Form::Object ? Json::object() : Json::array();
        return fail(shell::invalid_type(empty, detail::expected_of(*field)), taken_);
      }
    }
    ++depth_;
    return true;
  }

  bool close() {
    if (--depth_ == 0) {
      finished_ = true;
      end_ = taken_;
    }
    return true;
  }

  std::string_view text_;
  std::size_t taken_ = 0;
  AppConfig config_ = default_app_config();
  std::string failure_;

  Form form_ = Form::None;
  std::size_t depth_ = 0;                          // 1 inside the record's own object or array
  AppConfigField pending_ = AppConfigField::Skip;  // the field of the last key read
  unsigned seen_ = 0;                              // one bit a field number
  std::size_t elements_ = 0;
  std::size_t eleventh_end_ = 0;
  bool finished_ = false;
  std::size_t end_ = 0;  // where the record's closing bracket was taken
};

}  // namespace

Result<AppConfig> parse_app_config(std::string_view text) {
  RecordReader reader(text);
  if (reader.refuse_byte_order_mark()) return error(reader.failure());
  CountingIterator first(text.data(), reader.taken());
  CountingIterator last(text.data() + text.size(), reader.taken());
  if (!Json::sax_parse(first, last, &reader)) {
    if (reader.failure().empty()) return error("invalid JSON");
    return error(reader.failure());
  }
  if (reader.refuse_trailing_bytes()) return error(reader.failure());
  return std::move(reader.config());
}

}  // namespace corvane::native
