/*
 * Checks the table that gives numbered handles on shared objects to owning windows. add always
 * hands out a fresh id; get finds a handle only through the window that owns it and only as the
 * type the caller names, and explains each failure in text. close drops the table's own reference,
 * ensure reuses an owner's existing handle on the same object, and close_all and forget remove
 * handles by window or by object. Image writes its name to a log when destroyed, so tests can see
 * when the table held the last reference.
 */
#include "shell/families/resource_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::shell {
namespace {

// Destruction is logged only when a log is given, so Image can also be used without one.
struct Image {
  explicit Image(std::vector<std::string>* log = nullptr, std::string name = "")
      : log(log), name(std::move(name)) {}
  ~Image() {
    if (log) log->push_back(name);
  }
  std::vector<std::string>* log;
  std::string name;
};
// An unrelated second type, so a lookup can ask for the wrong type.
struct Menu {};

TEST(ResourceTable, GivesEachObjectItsOwnIdAndFindsItByTypeAndOwner) {
  ResourceTable table;
  auto image = std::make_shared<Image>();
  const ResourceId a = table.add("main", image, "an image");
  const ResourceId b = table.add("main", std::make_shared<Menu>(), "a menu");
  EXPECT_NE(a, b);

  auto found = table.get<Image>("main", a, "an image");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->get(), image.get());

  auto wrong_type = table.get<Image>("main", b, "an image");
  ASSERT_FALSE(wrong_type.ok());
  // The error joins the description given to add for b ("a menu") with the one passed to get ("an
  // image").
  EXPECT_EQ(wrong_type.error(), "resource " + std::to_string(b) + " is a menu, not an image");

  // Another window's id is as unknown as one never given out.
  auto other_window = table.get<Image>("call-1", a, "an image");
  ASSERT_FALSE(other_window.ok());
  EXPECT_EQ(other_window.error(), "there is no resource " + std::to_string(a));
  // 999 was never handed out, so the lookup fails.
  EXPECT_FALSE(table.get<Image>("main", 999, "an image").ok());
}

TEST(ResourceTable, CloseLetsGoOfTheTablesReferenceOnly) {
  std::vector<std::string> gone;
  ResourceTable table;
  auto kept = std::make_shared<Image>(&gone, "kept");
  const ResourceId shared = table.add("main", kept, "an image");
  const ResourceId only = table.add("main", std::make_shared<Image>(&gone, "only"), "an image");

  // The close is refused and nothing is released: "only" is still held by the table.
  EXPECT_FALSE(table.close("call-1", only).ok()) << "a window closes only its own handles";
  EXPECT_TRUE(gone.empty());

  ASSERT_TRUE(table.close("main", only).ok());
  ASSERT_TRUE(table.close("main", shared).ok());
  // "only" dies on close because the table held its sole reference; "kept" lives on through the
  // local pointer.
  EXPECT_EQ(gone, std::vector<std::string>{"only"}) << "still held elsewhere, so still alive";
  EXPECT_FALSE(table.get<Image>("main", shared, "an image").ok());
  EXPECT_FALSE(table.close("main", shared).ok()) << "closed twice";
}

TEST(ResourceTable, EnsureReusesTheOwnersIdAndGivesOtherOwnersTheirOwn) {
  ResourceTable table;
  auto image = std::make_shared<Image>();
  const ResourceId first = table.add("main", image, "an image");
  // The same owner and the same object give back the existing id rather than a second handle.
  EXPECT_EQ(table.ensure("main", image, "an image"), first);
  const ResourceId theirs = table.ensure("call-1", image, "an image");
  EXPECT_NE(theirs, first);
  EXPECT_TRUE(table.get<Image>("call-1", theirs, "an image").ok());
  // One image, but one handle for each owner, so all returns two entries.
  EXPECT_EQ(table.all<Image>().size(), 2u);
}

TEST(ResourceTable, AWindowThatGoesTakesItsHandlesAndForgetDropsEveryHandleOnAnObject) {
  std::vector<std::string> gone;
  ResourceTable table;
  auto shared = std::make_shared<Image>(&gone, "shared");
  table.add("main", shared, "an image");
  const ResourceId other = table.add("call-1", shared, "an image");
  table.add("call-1", std::make_shared<Image>(&gone, "theirs"), "an image");
  table.add("main", std::make_shared<Image>(&gone, "mine"), "an image");

  // Both of call-1's handles go; "theirs" dies, while the shared image lives on through main's
  // handle and the local pointer.
  table.close_all("call-1");
  EXPECT_EQ(gone, std::vector<std::string>{"theirs"});
  EXPECT_FALSE(table.get<Image>("call-1", other, "an image").ok());
  // main's handles on the shared image and on "mine" remain.
  EXPECT_EQ(table.size(), 2u);

  Image* raw = shared.get();
  shared.reset();
  // forget takes the bare object pointer and drops every handle on it, whatever the owner; after
  // the reset the table held the last reference, so the image dies here.
  table.forget(raw);
  EXPECT_EQ(gone, (std::vector<std::string>{"theirs", "shared"}));
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
}  // namespace corvane::shell
