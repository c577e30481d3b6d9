#include "shell/resource_table.h"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

struct Counted : Resource {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  ~Counted() override { --*alive_; }
  int* alive_;
};
struct Other : Resource {};

TEST(ResourceTable, HandlesNameTheirObjectUntilClosed) {
  ResourceTable table;
  int alive = 0;
  const auto menu = table.add("main", std::make_shared<Counted>(&alive));
  const auto image = table.add("main", std::make_shared<Other>());
  EXPECT_NE(menu, image);
  EXPECT_EQ(alive, 1);

  ASSERT_TRUE(table.get<Counted>(menu));
  EXPECT_EQ(table.get<Counted>(image).error(),
            "the resource " + std::to_string(image) + " is of another kind");
  ASSERT_TRUE(table.close(menu));
  EXPECT_EQ(alive, 0) << "closing drops the shell's reference";
  EXPECT_EQ(table.close(menu).error(), "no resource with the id " + std::to_string(menu));
  EXPECT_EQ(table.get<Counted>(menu).error(), "no resource with the id " + std::to_string(menu));
  EXPECT_EQ(table.close(0).error(), "no resource with the id 0");

  // Ids are not given twice: a stale id cannot reach a newer object.
  const auto again = table.add("main", std::make_shared<Counted>(&alive));
  EXPECT_GT(again, image);
}

TEST(ResourceTable, AWindowThatIsGoneTakesItsHandlesAlong) {
  ResourceTable table;
  int alive = 0;
  const auto kept = table.add("main", std::make_shared<Counted>(&alive));
  table.add("mtoast-1", std::make_shared<Counted>(&alive));
  table.add("mtoast-1", std::make_shared<Counted>(&alive));
  EXPECT_EQ(alive, 3);
  table.forget_owner("mtoast-1");
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_TRUE(table.get<Counted>(kept));
}

}  // namespace
}  // namespace corvane::shell
