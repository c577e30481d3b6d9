/*
 * Pins the generated grant table and the command families to fixed counts. The table holds 134
 * keys in strict byte order, each with one or two entries, all local and all matching the same
 * five window patterns. family_operations lists all 192 operations across 14 families; the granted
 * ones, taken in order, must be exactly the table's keys, and each one's grants count must equal
 * its table entry count. command_key builds every key in the form plugin:<family>|<operation>.
 */
#include "manifest/grant_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace corvane::manifest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

TEST(GrantTable, Holds134KeysInStrictByteOrder) {
  const auto table = grant_permissions();
  ASSERT_EQ(table.grants.size(), 134u);
  for (std::size_t i = 1; i < table.grants.size(); ++i) {
    // Strict less-than on std::string means byte order with no duplicate keys.
    EXPECT_LT(std::string(table.grants[i - 1].key), std::string(table.grants[i].key)) << "at " << i;
  }
  EXPECT_THAT(table.denied, IsEmpty());
  EXPECT_FALSE(table.app_has_own_manifest);
}

TEST(GrantTable, EveryEntryIsLocalToTheFiveWindowKinds) {
  for (const auto& grant : grant_permissions().grants) {
    ASSERT_FALSE(grant.entries.empty()) << grant.key;
    for (const auto& entry : grant.entries) {
      EXPECT_EQ(entry.context, ExecutionContext::Local) << grant.key;
      // ElementsAre also checks order, so the patterns must appear in exactly this sequence.
      EXPECT_THAT(entry.window_patterns,
                  ElementsAre("call-*", "conv-*", "fmaction-*", "main", "mtoast-*"))
          << grant.key;
      EXPECT_THAT(entry.webview_patterns, IsEmpty()) << grant.key;
      EXPECT_FALSE(entry.scope) << grant.key;
    }
  }
}

TEST(GrantTable, EighteenCommandsAreNamedByTwoGrants) {
  const std::vector<std::string> expected = {
      command_key("autostart", "enable"),
      command_key("autostart", "disable"),
      command_key("autostart", "is_enabled"),
      command_key("dialog", "open"),
      command_key("dialog", "save"),
      command_key("event", "emit"),
      command_key("event", "emit_to"),
      command_key("event", "listen"),
      command_key("event", "unlisten"),
      command_key("updater", "check"),
      command_key("updater", "download"),
      command_key("updater", "install"),
      command_key("updater", "download_and_install"),
      command_key("notification", "is_permission_granted"),
      command_key("notification", "request_permission"),
      command_key("notification", "notify"),
      command_key("process", "restart"),
      command_key("window", "current_monitor"),
  };
  std::vector<std::string> doubled;
  std::size_t single = 0;
  for (const auto& grant : grant_permissions().grants) {
    // No key has more than two entries, so counting entries splits the keys into single and
    // doubled.
    ASSERT_LE(grant.entries.size(), 2u) << grant.key;
    if (grant.entries.size() == 2) {
      doubled.emplace_back(grant.key);
    } else {
      ++single;
    }
  }
  EXPECT_THAT(doubled, UnorderedElementsAreArray(expected));
  // 18 doubled plus 116 single gives the 134 keys.
  EXPECT_EQ(single, 116u);
}

TEST(FamilyOperations, CountOutPerFamily) {
  struct Count {
    std::string_view family;
    std::size_t total, granted;
  };
  // The totals add up to 192 and the granted counts to 134, the size of the grant table.
  const std::vector<Count> expected = {
      {"app", 15, 8},     {"autostart", 3, 3}, {"dialog", 4, 4},         {"event", 4, 4},
      {"image", 5, 5},    {"menu", 22, 22},    {"notification", 16, 16}, {"path", 8, 8},
      {"process", 2, 2},  {"resources", 1, 1}, {"tray", 12, 12},         {"updater", 4, 4},
      {"webview", 18, 5}, {"window", 78, 40},
  };
  ASSERT_EQ(std::size(kCommandFamilies), expected.size());
  for (const auto& c : expected) {
    const auto ops = family_operations();
    const auto total = std::count_if(ops.begin(), ops.end(),
                                     [&](const auto& op) { return op.family == c.family; });
    const auto granted = std::count_if(ops.begin(), ops.end(), [&](const auto& op) {
      return op.family == c.family && op.granted();
    });
    EXPECT_EQ(static_cast<std::size_t>(total), c.total) << c.family;
    EXPECT_EQ(static_cast<std::size_t>(granted), c.granted) << c.family;
  }
  EXPECT_EQ(family_operations().size(), 192u);
}

TEST(FamilyOperations, KeysFollowTheNamingSchemeAndTheGrantedOnesAreTheTable) {
  const std::set<std::string_view> families(std::begin(kCommandFamilies),
                                            std::end(kCommandFamilies));
  std::vector<std::string_view> granted;
  std::string previous;
  for (const auto& op : family_operations()) {
    // Every key must rebuild exactly from its family and operation.
    EXPECT_EQ(op.key, command_key(op.family, op.operation));
    EXPECT_TRUE(families.count(op.family)) << op.key;
    EXPECT_FALSE(op.operation.empty()) << op.key;
    // Operation names use only lowercase ASCII letters and underscores.
    EXPECT_TRUE(std::all_of(op.operation.begin(), op.operation.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '_';
    })) << op.key;
    // previous starts empty, so the first key just has to be non-empty; after that keys must be
    // strictly ascending.
    EXPECT_LT(previous, std::string(op.key));
    previous = op.key;
    if (op.granted()) granted.push_back(op.key);
  }
  std::vector<std::string_view> table;
  for (const auto& grant : grant_permissions().grants) {
    table.push_back(grant.key);
    const auto ops = family_operations();
    const auto op =
        std::find_if(ops.begin(), ops.end(), [&](const auto& o) { return o.key == grant.key; });
    ASSERT_NE(op, ops.end());
    // An operation's grants count must equal the number of entries its table key has.
    EXPECT_EQ(grant.entries.size(), op->grants) << grant.key;
  }
  // Both lists are in ascending order, so equality means the same keys in the same order.
  EXPECT_EQ(granted, table);
}

TEST(CommandKey, JoinsPrefixFamilyAndOperation) {
  // Keys take the form plugin:<family>|<operation>.
  EXPECT_EQ(command_key("window", "start_dragging"), "plugin:window|start_dragging");
  EXPECT_EQ(command_key("dialog", "confirm"), "plugin:dialog|confirm");
}

}  // namespace
}  // namespace corvane::manifest
