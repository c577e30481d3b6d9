/*
 * Checks system_idle_seconds against two backends: a scripted HID registry and an ordered list of
 * desktop idle sources. Each registry case runs the call twice over one CountingRegistry. That
 * registry hands out numbered objects, records every misuse as a fault text and counts what is
 * still owned. A case passes only with the right answer, no faults, nothing left live and one
 * lookup per call. The source cases build the list in the fixed order mutter, screensaver, x11,
 * skip those marked Missing, and check which sources were asked and that nothing stays held;
 * further tests cover which environments add the X11 source and the error a bare system gives.
 */
#include "native/idle_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fake_shell.h"
#include "manifest/app_record.h"
#include "platform/idle_source.h"
#include "platform/idle_source_registry.h"
#include "scoped_env.h"

namespace corvane::native {
namespace {

using platform::HidRegistry;
using Ref = HidRegistry::Ref;

// What the properties dictionary holds under "HIDIdleTime".
struct Missing {};
// A number value as the registry reports it; lossy makes number_get_int64 return false while still
// writing value, and the lossy case expects that value to be used anyway.
struct Number {
  std::int64_t value;
  bool lossy = false;  // the conversion reports a loss but still gives the value
};
using Data = std::vector<std::uint8_t>;
// A string value, which type_of reports as other, so a case holding one expects 0 rather than a
// reading of its digits.
struct Text {
  std::string value;
};
using Value = std::variant<Missing, Number, Data, Text>;

// Copies the count into eight bytes in host byte order, the layout a data value is read back in;
// bytes_of(2'500'000'000) reads back as 2'500'000'000 ns, which truncates to 2 seconds.
Data bytes_of(std::uint64_t nanoseconds) {
  Data data(sizeof nanoseconds);
  std::memcpy(data.data(), &nanoseconds, sizeof nanoseconds);
  return data;
}

// One registry scenario: the errno fields make the port or the lookup fail, null_iterator makes
// the lookup succeed with no iterator, services is how many services the iterator yields, and
// expected is either whole seconds or the exact error text.
struct Case {
  const char* name;
  Value value = Missing{};
  int master_port_errno = 0;  // non-zero: the master port fails with this errno
  int lookup_errno = 0;       // non-zero: the service lookup fails with this errno
  bool null_iterator = false;
  int services = 1;
  bool properties_fail = false;
  std::variant<std::uint64_t, std::string> expected;  // seconds, or the error text
};

// Names each parameterised run by its case name in gtest output instead of a byte dump of the
// struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A registry that keeps every object it hands out and reports every misuse: a release of
// something not owned or already released, a read of a value after its dictionary went,
// a data read past the end. live() counts the owned objects not yet released.
class CountingRegistry final : public HidRegistry {
 public:
  // Keeps the case by reference, so the case must outlive the registry.
  explicit CountingRegistry(const Case& c) : case_(c) {}

  // Counts objects that are both owned and alive; values hang unowned off their dictionary and
  // never count, and a matching dictionary stops counting once the lookup takes it over.
  int live() const {
    int n = 0;
    for (const auto& [ref, object] : objects_) n += object.owned && object.alive;
    return n;
  }
  std::vector<std::string> faults;
  // Both counters run across the two calls of a case: lookups counts get_matching_services calls,
  // services_taken counts services handed out by iterator_next.
  int lookups = 0;
  int services_taken = 0;

  // Expects the null bootstrap port. On success it returns port 7, the only port the lookup
  // accepts; on failure it sets errno so the caller can build its error text.
  Return master_port(Port bootstrap, Port& port) override {
    if (bootstrap != Port::null) faults.push_back("master port asked through a port");
    if (case_.master_port_errno != 0) {
      errno = case_.master_port_errno;
      return Return::failure;
    }
    port = Port{7};
    return Return::success;
  }

  Ref service_matching(std::string_view class_name) override {
    Object matching(Kind::matching);
    matching.text = std::string(class_name);
    return add(std::move(matching));
  }

  // Marks the matching dictionary dead before any outcome is known, so the code under test must
  // not release it, or a not-held fault is recorded. A null_iterator case succeeds with Ref::null,
  // which the caller has to treat as no service.
  Return get_matching_services(Port port, Ref matching, Ref& iterator) override {
    ++lookups;
    if (port != Port{7}) faults.push_back("lookup on a port that was not given out");
    Object* m = use(matching, Kind::matching);
    if (m != nullptr && m->text != "IOHIDSystem") faults.push_back("matched " + m->text);
    if (m != nullptr) m->alive = false;  // taken over, whatever the outcome
    if (case_.lookup_errno != 0) {
      errno = case_.lookup_errno;
      return Return::failure;
    }
    if (case_.null_iterator) {
      iterator = Ref::null;
      return Return::success;
    }
    Object it(Kind::iterator);
    it.remaining = case_.services;
    iterator = add(std::move(it));
    return Return::success;
  }

  // Yields services until remaining reaches zero, then Ref::null; each service is a new owned
  // object the caller must release.
  Ref iterator_next(Ref iterator) override {
    Object* it = use(iterator, Kind::iterator);
    if (it == nullptr || it->remaining == 0) return Ref::null;
    --it->remaining;
    ++services_taken;
    return add(Object(Kind::service));
  }

  // The dictionary is owned; the value under it is added unowned and linked as its child, so
  // releasing the dictionary also ends the value. A failure sets EIO, yet that case expects 0
  // rather than an error.
  Return create_properties(Ref service, Ref& properties) override {
    if (use(service, Kind::service) == nullptr) return Return::failure;
    if (case_.properties_fail) {
      errno = EIO;
      return Return::failure;
    }
    properties = add(Object(Kind::dictionary));
    if (!std::holds_alternative<Missing>(case_.value)) {
      Object value(Kind::value, /*is_owned=*/false);
      value.parent = properties;
      objects_.at(properties).child = add(std::move(value));
    }
    return Return::success;
  }

  Ref create_string(std::string_view utf8) override {
    Object key(Kind::string);
    key.text = std::string(utf8);
    return add(std::move(key));
  }

  // Only the key text HIDIdleTime finds a value; a dictionary without a child, as in the Missing
  // case, reports no value.
  bool dictionary_get_value(Ref dictionary, Ref key, Ref& value) override {
    Object* dict = use(dictionary, Kind::dictionary);
    Object* name = use(key, Kind::string);
    if (dict == nullptr || name == nullptr || name->text != "HIDIdleTime") return false;
    if (dict->child == Ref::null) return false;
    value = dict->child;
    return true;
  }

  // Reports number or data from the case and everything else, Text included, as other; a released
  // value also reads as other after recording a fault.
  ValueType type_of(Ref value) override {
    if (use(value, Kind::value) == nullptr) return ValueType::other;
    if (std::holds_alternative<Number>(case_.value)) return ValueType::number;
    if (std::holds_alternative<Data>(case_.value)) return ValueType::data;
    return ValueType::other;
  }

  std::size_t data_length(Ref data) override {
    const Data* bytes = data_of(data);
    return bytes == nullptr ? 0 : bytes->size();
  }

  // Rejects any read that does not fit. With 3 bytes held, reading 8 at location 0 fails because 8
  // > 3 - 0, and a fault is recorded instead of a copy. The subtraction happens only after
  // location <= size is known, so it cannot wrap.
  void data_get_bytes(Ref data, std::size_t location, std::span<std::uint8_t> out) override {
    const Data* bytes = data_of(data);
    if (bytes == nullptr) return;
    if (location > bytes->size() || out.size() > bytes->size() - location) {
      faults.push_back("read " + std::to_string(out.size()) + " bytes at " +
                       std::to_string(location) + " of " + std::to_string(bytes->size()));
      return;
    }
    std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(location), out.size(), out.begin());
  }

  // Reading a number from a Data or Text value is a fault, so callers must check type_of first.
  bool number_get_int64(Ref number, std::int64_t& out) override {
    if (use(number, Kind::value) == nullptr) return false;
    const auto* n = std::get_if<Number>(&case_.value);
    if (n == nullptr) {
      faults.push_back("number read from a value that is not one");
      return false;
    }
    out = n->value;
    return !n->lossy;
  }

  // Only an owned, live object may be released, and only once; releasing a dictionary also ends
  // its child value, so a later read of that value faults as use after release.
  void release(Ref ref) override {
    auto it = objects_.find(ref);
    if (it == objects_.end() || !it->second.alive || !it->second.owned) {
      faults.push_back("release of " + std::to_string(static_cast<std::uintptr_t>(ref)) +
                       ", not held");
      return;
    }
    it->second.alive = false;
    if (it->second.child != Ref::null) objects_.at(it->second.child).alive = false;
  }

 private:
  // The kinds let use() catch a Ref passed to the wrong call.
  enum class Kind { matching, iterator, service, dictionary, string, value };
  struct Object {
    explicit Object(Kind k, bool is_owned = true) : kind(k), owned(is_owned) {}
    Kind kind;
    bool owned;
    bool alive = true;
    std::string text;
    int remaining = 0;
    Ref parent = Ref::null;
    Ref child = Ref::null;
  };

  // Refs are numbered upward from 1 and never reused, so a stale Ref still finds its dead object
  // and is reported as a late use instead of reaching a newer one.
  Ref add(Object object) {
    Ref ref{++last_};
    objects_.emplace(ref, std::move(object));
    return ref;
  }

  // Every access goes through here. A missing or mistyped Ref, or a released object, adds a fault
  // and yields nullptr, so callers just return.
  Object* use(Ref ref, Kind kind) {
    auto it = objects_.find(ref);
    if (it == objects_.end() || it->second.kind != kind) {
      faults.push_back("use of an object of another kind or none");
      return nullptr;
    }
    if (!it->second.alive) {
      faults.push_back("use of an object after its release");
      return nullptr;
    }
    return &it->second;
  }

  // Also records a fault when the value is not Data, catching a data read made without a type
  // check.
  const Data* data_of(Ref ref) {
    if (use(ref, Kind::value) == nullptr) return nullptr;
    const auto* data = std::get_if<Data>(&case_.value);
    if (data == nullptr) faults.push_back("data read from a value that is not data");
    return data;
  }

  const Case& case_;
  std::map<Ref, Object> objects_;
  std::uintptr_t last_ = 0;
};

// Whole seconds are nanoseconds divided by 1'000'000'000 and truncated: 2'500'000'000 gives 2 and
// 999'999'999 gives 0. In these cases, trouble after a successful lookup answers 0: no service, no
// iterator, failed properties, or a wrong or missing value. Only the port and lookup failures give
// errors, as their text followed by the errno number.
const Case kCases[] = {
    {.name = "number_of_2_5_seconds", .value = Number{2'500'000'000}, .expected = 2u},
    {.name = "data_of_2_5_seconds", .value = bytes_of(2'500'000'000), .expected = 2u},
    {.name = "just_under_a_second", .value = Number{999'999'999}, .expected = 0u},
    {.name = "data_just_under_a_second", .value = bytes_of(999'999'999), .expected = 0u},
    {.name = "exactly_a_second", .value = Number{1'000'000'000}, .expected = 1u},
    {.name = "lossy_number_still_read", .value = Number{7'000'000'000, true}, .expected = 7u},
    // No time before the last input: not the 584 years of -1 read as unsigned.
    {.name = "negative_number", .value = Number{-1}, .expected = 0u},
    {.name = "most_negative_number", .value = Number{INT64_MIN}, .expected = 0u},
    {.name = "short_data_read_within", .value = Data{0xff, 0xff, 0xff}, .expected = 0u},
    {.name = "empty_data", .value = Data{}, .expected = 0u},
    {.name = "missing_key", .value = Missing{}, .expected = 0u},
    {.name = "string_value", .value = Text{"2500000000"}, .expected = 0u},
    {.name = "no_service", .value = Number{5'000'000'000}, .services = 0, .expected = 0u},
    {.name = "only_first_service", .value = Number{3'000'000'000}, .services = 2, .expected = 3u},
    {.name = "no_iterator", .value = Number{5'000'000'000}, .null_iterator = true, .expected = 0u},
    {.name = "properties_fail",
     .value = Number{5'000'000'000},
     .properties_fail = true,
     .expected = 0u},
    {.name = "master_port_fails",
     .value = Number{5'000'000'000},
     .master_port_errno = EACCES,
     .expected = "Unable to open mach port: Permission denied (os error 13)"},
    {.name = "lookup_fails",
     .value = Number{5'000'000'000},
     .lookup_errno = ENOENT,
     .expected = "Unable to lookup IOHIDSystem: No such file or directory (os error 2)"},
};

class IdleTimeCase : public ::testing::TestWithParam<Case> {};

// The answer carries JSON: an unsigned number that dumps as the decimal seconds, or an error whose
// text must match exactly.
TEST_P(IdleTimeCase, AnswersAndReleasesEverything) {
  const Case& c = GetParam();
  CountingRegistry registry(c);
  // Twice over the same registry: nothing may be kept from the first call.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    auto answer = system_idle_seconds(registry);
    if (const auto* seconds = std::get_if<std::uint64_t>(&c.expected)) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_TRUE(answer->is_number_unsigned()) << answer->dump();
      EXPECT_EQ(answer->dump(), std::to_string(*seconds));
    } else {
      ASSERT_FALSE(answer.ok()) << answer->dump();
      EXPECT_EQ(answer.error(), std::get<std::string>(c.expected));
    }
    EXPECT_EQ(registry.live(), 0);
    EXPECT_EQ(registry.faults, std::vector<std::string>{});
    // When the port fails, no lookup follows; otherwise there is one lookup per call, so the
    // second call cannot lean on anything kept from the first.
    EXPECT_EQ(registry.lookups, c.master_port_errno != 0 ? 0 : call);
    // At most one service is taken per call, so with two services the second is never read;
    // only_first_service expects the first one's 3 seconds.
    EXPECT_LE(registry.services_taken, call);
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, IdleTimeCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The backend over the desktop's idle sources, asked in order until one answers.
namespace sources {

using platform::IdleSource;
using platform::IdleSourceRegistry;

// Answers gives milliseconds, Fails returns no value, and a Missing source is never constructed.
struct Answers {
  std::uint64_t milliseconds;
};
struct Fails {};
struct Missing {};  // not in the session's list at all
using Source = std::variant<Answers, Fails, Missing>;

// Appends its name to the shared list each time it is asked, so a test can check the order in
// which sources were tried; asked_ must outlive the source.
class ScriptedSource final : public IdleSource {
 public:
  ScriptedSource(std::string name, Source source, std::vector<std::string>& asked)
      : name_(std::move(name)), source_(source), asked_(asked) {}
  std::optional<std::uint64_t> idle_milliseconds() override {
    asked_.push_back(name_);
    if (const auto* answer = std::get_if<Answers>(&source_)) return answer->milliseconds;
    return std::nullopt;
  }

 private:
  std::string name_;
  Source source_;
  std::vector<std::string>& asked_;
};

// The error when no source answers, in the same form as the registry's lookup error.
constexpr const char* kNoSource = "Unable to lookup IOHIDSystem: No such device (os error 19)";

struct OrderCase {
  const char* name;
  Source mutter;
  Source screensaver;
  Source x11;
  std::vector<std::string> asked;
  std::variant<std::uint64_t, std::string> expected;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// Seconds are milliseconds divided by 1000 and truncated: 2'500 gives 2 and 999 gives 0. An answer
// of 0 ends the search like any other answer. UINT64_MAX milliseconds is past the signed range, so
// it is held as 9'223'372'036'854'775'807 ns, which divides to 9'223'372'036 seconds.
const OrderCase kOrderCases[] = {
    {"mutter_answers_first", Answers{2'500}, Answers{9'000}, Answers{9'000}, {"mutter"}, 2u},
    {"mutter_fails_screensaver_answers",
     Fails{},
     Answers{7'000},
     Answers{9'000},
     {"mutter", "screensaver"},
     7u},
    {"mutter_missing_screensaver_answers",
     Missing{},
     Answers{7'000},
     Answers{9'000},
     {"screensaver"},
     7u},
    {"bus_sources_fail_x11_answers",
     Fails{},
     Fails{},
     Answers{1'500},
     {"mutter", "screensaver", "x11"},
     1u},
    {"only_x11_there", Missing{}, Missing{}, Answers{3'000}, {"x11"}, 3u},
    {"an_answer_of_zero_is_an_answer", Answers{0}, Answers{9'000}, Answers{9'000}, {"mutter"}, 0u},
    {"just_under_a_second", Answers{999}, Missing{}, Missing{}, {"mutter"}, 0u},
    // Nanoseconds held as a signed 64-bit number: the largest count saturates.
    {"largest_count_saturates",
     Answers{UINT64_MAX},
     Missing{},
     Missing{},
     {"mutter"},
     9'223'372'036u},
    {"every_source_fails", Fails{}, Fails{}, Fails{}, {"mutter", "screensaver", "x11"}, kNoSource},
    {"bus_sources_fail_no_x11", Fails{}, Fails{}, Missing{}, {"mutter", "screensaver"}, kNoSource},
    {"no_source_at_all", Missing{}, Missing{}, Missing{}, {}, kNoSource},
};

class SourceOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SourceOrder, FirstAnswerIsTheIdleTimeAndEverythingIsReleased) {
  const OrderCase& c = GetParam();
  std::vector<std::string> asked;
  platform::IdleSources list;
  // Builds the list in the fixed order and leaves Missing sources out, so they never appear among
  // the asked.
  for (const auto& [name, source] :
       {std::pair{"mutter", c.mutter}, {"screensaver", c.screensaver}, {"x11", c.x11}}) {
    if (!std::holds_alternative<Missing>(source)) {
      list.push_back(std::make_unique<ScriptedSource>(name, source, asked));
    }
  }
  // The registry takes ownership of the list; held() must be back at 0 after each call.
  IdleSourceRegistry registry(std::move(list));
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    // Cleared per call, so each call must ask the same sources again from the first.
    asked.clear();
    auto answer = system_idle_seconds(registry);
    if (const auto* seconds = std::get_if<std::uint64_t>(&c.expected)) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_TRUE(answer->is_number_unsigned()) << answer->dump();
      EXPECT_EQ(answer->dump(), std::to_string(*seconds));
    } else {
      ASSERT_FALSE(answer.ok()) << answer->dump();
      EXPECT_EQ(answer.error(), std::get<std::string>(c.expected));
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(registry.held(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Backend, SourceOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which displays count as X11: under XWayland the X server misses the input to Wayland
// windows, so its counter is left out there.
TEST(SessionIdleSources, XCounterOnlyOnAnX11Display) {
  // An unset field removes the variable; x11_counter says whether the X11 source is added to the
  // session's list.
  struct Env {
    std::optional<std::string> display, wayland_display, session_type;
    bool x11_counter;
  };
  // Going by these rows, the X11 source comes only with a non-empty DISPLAY, no WAYLAND_DISPLAY
  // and a session type that is unset or x11; an empty DISPLAY counts as no display.
  const Env cases[] = {
      {":0", std::nullopt, std::nullopt, true},
      {":0", std::nullopt, "x11", true},
      {":0", "wayland-0", std::nullopt, false},
      {":0", std::nullopt, "wayland", false},
      {"", std::nullopt, std::nullopt, false},
      {std::nullopt, "wayland-0", "wayland", false},
      {std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const Env& e : cases) {
    SCOPED_TRACE(e.display.value_or("(unset)") + " / " + e.wayland_display.value_or("(unset)") +
                 " / " + e.session_type.value_or("(unset)"));
    corvane::testing::ScopedEnv display("DISPLAY", e.display);
    corvane::testing::ScopedEnv wayland("WAYLAND_DISPLAY", e.wayland_display);
    corvane::testing::ScopedEnv session("XDG_SESSION_TYPE", e.session_type);
    // The list has 3 sources with the X11 one and 2 without it.
    EXPECT_EQ(platform::session_idle_sources().size(), e.x11_counter ? 3u : 2u);
  }
}

}  // namespace sources

// This system's registry with no session bus and no display: no source can answer, so the
// page hears an error and measures idleness itself, instead of an idle time stuck at 0.
TEST(SystemIdleSeconds, NoSourceAnswersTheLookupError) {
  // With the bus address at a path that does not exist and both display variables unset, none of
  // this system's sources can answer.
  corvane::testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-bus");
  corvane::testing::ScopedEnv display("DISPLAY", std::nullopt);
  corvane::testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  // Here system_idle_seconds takes an app and reaches this system's own sources rather than a
  // scripted list.
  testing::FakeApp app(
      manifest::generated_context(manifest::EmbeddedFiles(manifest::embedded_tables())));
  auto answer = system_idle_seconds(app);
  ASSERT_FALSE(answer.ok()) << answer->dump();
  EXPECT_EQ(answer.error(), sources::kNoSource);
}

}  // namespace
}  // namespace corvane::native
