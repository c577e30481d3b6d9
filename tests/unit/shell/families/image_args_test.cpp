// What a page may hand the shell as an image or as bytes, and the size rules for them.
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/family_args.h"
#include "shell/families/image_data.h"
#include "shell/families/tray_event_json.h"

namespace corvane::shell {
namespace {

// check_rgba_length() requires exactly width × height × 4 bytes, sides of at least 1 and at most
// kMaxImageSide.
TEST(ImageSize, RgbaDataMustFillTheImageExactly) {
  EXPECT_TRUE(check_rgba_length(2 * 3 * 4, 2, 3).ok());
  EXPECT_TRUE(check_rgba_length(4, 1, 1).ok());
  // A side of exactly kMaxImageSide is still allowed.
  EXPECT_TRUE(check_rgba_length(std::size_t{kMaxImageSide} * 4, kMaxImageSide, 1).ok());

  // The last case multiplies 2^32 by 2^30 and by 4, which is 2^64 and wraps to 0 in 64 bits. That
  // matches the length 0 given, so only a size check made before the product can refuse it.
  const struct {
    std::size_t length;
    std::uint64_t width, height;
    const char* error;
  } cases[] = {
      {23, 2, 3, "the RGBA data has 23 bytes, but a 2 × 3 image needs 24 (4 a pixel)"},
      {25, 2, 3, "the RGBA data has 25 bytes, but a 2 × 3 image needs 24 (4 a pixel)"},
      {6, 2, 3, "the RGBA data has 6 bytes, but a 2 × 3 image needs 24 (4 a pixel)"},
      {0, 0, 0, "an image must be at least 1 pixel wide and 1 pixel high, not 0 × 0"},
      {0, 5, 0, "an image must be at least 1 pixel wide and 1 pixel high, not 5 × 0"},
      {16, 4097, 1, "an image may be at most 4096 × 4096 pixels, not 4097 × 1"},
      // A product that wraps around in 64 bits must not pass as a small image.
      {0, std::uint64_t{1} << 32, std::uint64_t{1} << 30,
       "an image may be at most 4096 × 4096 pixels"},
  };
  for (const auto& c : cases) {
    auto checked = check_rgba_length(c.length, c.width, c.height);
    ASSERT_FALSE(checked.ok()) << c.width << "x" << c.height;
    // rfind at 0 is a prefix test, so the wrapping case only has to match the start of its
    // message.
    EXPECT_EQ(checked.error().rfind(c.error, 0), 0u) << checked.error();
  }
}

// read_byte_array() takes either an array of numbers from 0 to 255 or base64 text, up to the given
// number of bytes; an empty array gives no bytes.
TEST(ByteArrays, ComeAsNumbersOrAsBase64) {
  auto numbers = read_byte_array(Json::parse("[0, 127, 255]"), 16);
  ASSERT_TRUE(numbers.ok()) << numbers.error();
  EXPECT_EQ(*numbers, (Bytes{0, 127, 255}));
  auto text = read_byte_array(Json("AH//"), 16);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, (Bytes{0, 127, 255}));
  auto empty = read_byte_array(Json::array(), 16);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[1, 256]", "byte 1: invalid value: integer `256`, expected u8"},
      {"[1, -1]", "byte 1: invalid value: integer `-1`, expected u8"},
      {"[1.5]", "byte 0: invalid type: floating point `1.5`, expected u8"},
      {R"(["a"])", "byte 0: invalid type: string \"a\", expected u8"},
      {R"("not base64!")", "invalid value: a string that is not base64, expected bytes"},
      {"{}", "invalid type: map, expected bytes (an array or base64 text)"},
      {"[1, 2, 3, 4, 5]", "more than 4 bytes"},
      {R"("AAECAwQ=")", "more than 4 bytes"},
  };
  // Every case uses a limit of 4, and the limit applies to base64 text as well as to arrays.
  for (const auto& c : cases) {
    auto bytes = read_byte_array(Json::parse(c.json), 4);
    ASSERT_FALSE(bytes.ok()) << c.json;
    EXPECT_EQ(bytes.error(), c.error) << c.json;
  }
}

// decode_optional_arg() treats null the same as a missing key. Its errors name the argument and
// the command, as in "invalid args `n` for command ...".
TEST(FamilyArgs, OptionalKeysAndWholeNumbers) {
  Invoke call{"plugin:tray|set_tooltip",
              Json::parse(R"({"rid": 3, "tooltip": null, "n": -2})"),
              nullptr,
              "main",
              "main",
              "",
              Responder([](Answer) {})};
  auto tooltip = decode_optional_arg<std::string>(call, "tooltip", read_string);
  ASSERT_TRUE(tooltip.ok());
  EXPECT_FALSE(tooltip->has_value()) << "null is none";
  auto missing = decode_optional_arg<std::string>(call, "title", read_string);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  auto negative = decode_optional_arg<std::uint64_t>(call, "n", read_unsigned);
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error(),
            "invalid args `n` for command `plugin:tray|set_tooltip`: invalid value: integer `-2`, "
            "expected a non-negative integer");

  // Once the call carries a bytes body, even a key that decoded before fails, because there are no
  // JSON arguments to read.
  call.body = Bytes{1, 2};
  auto payload = decode_optional_arg<std::string>(call, "tooltip", read_string);
  ASSERT_FALSE(payload.ok());
  EXPECT_NE(payload.error().find("but the IPC call used a bytes payload"), std::string::npos);

  // read_u32 accepts 4294967295, refuses 4294967296, and never turns the string "3" into a number.
  EXPECT_EQ(*read_u32(Json(4294967295u)), 4294967295u);
  EXPECT_EQ(read_u32(Json(4294967296u)).error(),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_u32(Json("3")).error(), "invalid type: string \"3\", expected u32");
}

// tray_event_json() always writes kind, id, position and rect, with coordinates as floating point
// (105 becomes 105.0). A click adds button and buttonState, a double click adds only button, and
// enter adds neither.
TEST(TrayEventJson, CarriesTheButtonAndItsStateOnlyWhereTheyMeanSomething) {
  TrayIconEvent click{};
  click.kind = TrayIconEventKind::Click;
  click.id = "status";
  click.position = {105, 12};
  click.rect = {{100, 0}, 24, 24};
  click.button = MouseButton::Right;
  click.button_state = MouseButtonState::Down;
  EXPECT_EQ(tray_event_json(click).dump(),
            R"({"kind":"Click","id":"status","position":{"x":105.0,"y":12.0},)"
            R"("rect":{"position":{"x":100.0,"y":0.0},"size":{"width":24.0,"height":24.0}},)"
            R"("button":"Right","buttonState":"Down"})");

  TrayIconEvent twice = click;
  twice.kind = TrayIconEventKind::DoubleClick;
  twice.button = MouseButton::Middle;
  Json doubled = tray_event_json(twice);
  EXPECT_EQ(doubled["kind"], "DoubleClick");
  EXPECT_EQ(doubled["button"], "Middle");
  EXPECT_FALSE(doubled.contains("buttonState"));

  TrayIconEvent enter = click;
  enter.kind = TrayIconEventKind::Enter;
  Json entered = tray_event_json(enter);
  EXPECT_FALSE(entered.contains("button"));
  EXPECT_FALSE(entered.contains("buttonState"));
}

}  // namespace
}  // namespace corvane::shell
