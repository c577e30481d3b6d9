#include "shell/bridge/args.h"

#include <gtest/gtest.h>

TEST(ArgumentError, NamesKeyAndCommand) {
  EXPECT_EQ(corvane::shell::argument_error("save_token", "token", "x"),
            "invalid args `token` for command `save_token`: x");
}
