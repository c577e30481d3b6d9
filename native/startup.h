// The executable's start: from the application record to the running event loop.
#pragma once

#include <functional>
#include <memory>

#include "manifest/app_record.h"
#include "shell/app.h"

namespace corvane::native {

[[noreturn]] void run();

// The six steps of run() over a given builder and record maker; run() passes the
// backend's builder and the generated record. Separate so the failure paths can be
// driven with a test double of the shell.
[[noreturn]] void start(std::unique_ptr<shell::Builder> builder,
                        std::function<manifest::AppRecord()> make_record);

// The record built on a thread of its own with an 8 MiB stack. Ends the process with
// "unable to create thread with 8MiB stack" and the system's error when the thread cannot
// be made.
manifest::AppRecord build_record_on_thread(const std::function<manifest::AppRecord()>& make_record);

void on_run_event(shell::App& app, const shell::RunEvent& event);
void show_main_window(shell::App& app);

}  // namespace corvane::native
