// The executable's start: from the application record to the running event loop.
#pragma once

#include <cstddef>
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

inline constexpr std::size_t kRecordThreadStackSize = 8 * 1024 * 1024;

// The same over any stack size, so the failure to make the thread can be driven with a
// size the system refuses. An exception of `make_record` is thrown again on the caller's
// thread.
manifest::AppRecord build_record_on_thread(const std::function<manifest::AppRecord()>& make_record,
                                           std::size_t stack_size);

// The run-event handler: a re-open brings the main window back, and so (minimised) does
// the loss of the last tray that showed the icon; nothing else is touched.
void on_run_event(shell::App& app, const shell::RunEvent& event);
// Shows, restores and focuses the window "main"; its errors and its absence are ignored.
void show_main_window(shell::App& app);

}  // namespace corvane::native
