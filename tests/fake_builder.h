// A test double of the shell's application builder: records what the host registers, in
// order, and gives control back to the test where the event loop would begin.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "manifest/app_record.h"
#include "shell/app.h"

namespace corvane::testing {

// What a builder was given. Shared, because the host owns the builder and drops it.
struct BuilderLog {
  std::vector<std::string> steps;  // "plugin NAME", "setup", "on_window_event", ...
  std::vector<shell::Plugin> plugins;
  shell::SetupHook setup;
  shell::WindowEventHook window_event;
  shell::CommandHandler command_handler;
  std::optional<manifest::AppRecord> built_with;
  shell::RunEventHandler run_event_handler;
};

// Thrown where the event loop would take the thread for good.
struct EventLoopEntered {};

class FakeRunningApp : public shell::RunningApp {
 public:
  explicit FakeRunningApp(std::shared_ptr<BuilderLog> log) : log_(std::move(log)) {}
  [[noreturn]] void run(shell::RunEventHandler on_run_event) override {
    log_->steps.emplace_back("run");
    log_->run_event_handler = std::move(on_run_event);
    throw EventLoopEntered{};
  }

 private:
  std::shared_ptr<BuilderLog> log_;
};

class FakeBuilder : public shell::Builder {
 public:
  explicit FakeBuilder(std::shared_ptr<BuilderLog> log) : log_(std::move(log)) {}

  Builder& plugin(shell::Plugin plugin) override {
    log_->steps.push_back("plugin " + plugin.name);
    log_->plugins.push_back(std::move(plugin));
    return *this;
  }
  Builder& setup(shell::SetupHook hook) override {
    log_->steps.emplace_back("setup");
    log_->setup = std::move(hook);
    return *this;
  }
  Builder& on_window_event(shell::WindowEventHook hook) override {
    log_->steps.emplace_back("on_window_event");
    log_->window_event = std::move(hook);
    return *this;
  }
  Builder& invoke_handler(shell::CommandHandler handler) override {
    log_->steps.emplace_back("invoke_handler");
    log_->command_handler = std::move(handler);
    return *this;
  }
  Result<std::unique_ptr<shell::RunningApp>> build(manifest::AppRecord record) override {
    log_->steps.emplace_back("build");
    log_->built_with = std::move(record);
    if (!build_error.empty()) return error(build_error);
    return std::unique_ptr<shell::RunningApp>(std::make_unique<FakeRunningApp>(log_));
  }

  std::string build_error;  // non-empty: build() answers this text

 private:
  std::shared_ptr<BuilderLog> log_;
};

}  // namespace corvane::testing
