/*
 * Shares one decode of each stored stream among concurrent readers. read_file resolves the key and
 * then, under the mutex, either returns the copy a slot still holds, waits on a decode already
 * running, or calls decode. decode registers a Running record, waits for a free decode place,
 * decodes with the lock released, and publishes the result to the slot and to every waiter.
 */
#include "manifest/in_flight_decodes.h"

#include <exception>
#include <utility>

namespace corvane::manifest {

// A limit of zero would leave the capacity wait in decode blocked forever, so it is raised to one.
InFlightDecodes::InFlightDecodes(const EmbeddedFiles& files, std::size_t max_decodes,
                                 Decoder decoder)
    : files_(files),
      max_decodes_(max_decodes == 0 ? 1 : max_decodes),
      decoder_(std::move(decoder)) {}

DecodedFile InFlightDecodes::read_file(std::string_view key) {
  const EmbeddedFileEntry* entry = files_.find(key);
  if (entry == nullptr) return nullptr;
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[entry->stream.data()];
  if (DecodedFile held = slot.held.lock()) return held;
  if (std::shared_ptr<Running> running = slot.running) {
    // The local shared pointer keeps the record alive after decode resets the slot's running
    // pointer; a failed or throwing decode leaves the result null here.
    changed_.wait(lock, [&] { return running->done; });
    return running->result;
  }
  return decode(*entry, lock);
}

DecodedFile InFlightDecodes::decode(const EmbeddedFileEntry& entry,
                                    std::unique_lock<std::mutex>& lock) {
  auto running = std::make_shared<Running>();
  // This is registered before the capacity wait, so a second request for the same stream waits on
  // this decode instead of queueing its own.
  slots_[entry.stream.data()].running = running;
  changed_.wait(lock, [&] { return decoding_ < max_decodes_; });
  ++decoding_;
  lock.unlock();

  DecodedFile result;
  std::exception_ptr failure;
  try {
    if (auto bytes = decoder_(entry.stream)) {
      result = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    }
  } catch (...) {
    // Out of memory, most likely: the waiters get nothing, this caller the failure.
    failure = std::current_exception();
  }

  lock.lock();
  --decoding_;
  Slot& slot = slots_[entry.stream.data()];
  slot.held = result;
  slot.running.reset();
  running->done = true;
  running->result = result;
  lock.unlock();
  // Notifying after unlocking wakes both the waiters for this result and the callers waiting for a
  // free decode place.
  changed_.notify_all();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace corvane::manifest
