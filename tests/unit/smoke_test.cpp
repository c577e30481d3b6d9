/*
 * Checks that argument errors name the key, the command and the detail.
 */
#include <gtest/gtest.h>

#include "shell/args.h"

TEST(ArgumentError, NamesKeyAndCommand) {
  // The command name comes first, then the key, then the detail text.
  EXPECT_EQ(corvane::shell::argument_error("save_token", "token", "x"),
            "invalid args `token` for command `save_token`: x");
}
