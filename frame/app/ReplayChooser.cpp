/*
 * Keeps one process-wide chooser behind a mutex, so it can be replaced on one thread while another
 * asks for it.
 */
#include "frame/app/ReplayChooser.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
ReplayFileChooser g_chooser;

}  // namespace

void SetReplayFileChooser(ReplayFileChooser chooser) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_chooser = std::move(chooser);
}

bool HasReplayFileChooser() {
  std::lock_guard<std::mutex> hold(g_lock);
  return static_cast<bool>(g_chooser);
}

bool ChooseReplayFileWithSeam(const std::string& folder, std::function<void(const std::string&)> chosen) {
  ReplayFileChooser chooser;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // The copy is called after the lock is dropped, so a chooser may itself install another
    // without deadlock.
    chooser = g_chooser;
  }
  return chooser && chooser(folder, std::move(chosen));
}
