/*
 * Runs a CRC-32 on a detached thread and reports by posted messages. The caller's side copies
 * table and bytes into a job, hands it to the thread and returns the job's tag; RunJob then owns
 * the job and frees it when it ends. The completion message may be posted before the caller has
 * the tag back.
 */
#include "pexlib/PexCrcThread.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/msg/Queue.h"
#include "platform/msg/Window.h"

namespace {

std::atomic<std::uintptr_t> g_nextTag{1};

struct CrcJob {
  PexCrcTable table;
  std::vector<std::uint8_t> data;
  plat::Hwnd window = 0;
  std::uintptr_t tag = 0;
};

void RunJob(std::unique_ptr<CrcJob> job) {
  const plat::Hwnd w = job->window;
  if (plat::IsWindow(w)) {
    plat::PostMessage(w, kPexProgressSetPos, 0, 0);
    plat::PostMessage(w, kPexProgressSetRange, 0, 100);
  }
  const std::size_t length = job->data.size();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t done = 0; done < length;) {
    const std::size_t piece = std::min(kPexCrcPiece, length - done);
    crc = job->table.Update(job->data.data() + done, piece, crc);
    done += piece;
    if (plat::IsWindow(w)) {
      // The length is not 0 here, since an empty block starts no job. For 250000 bytes the three
      // pieces post 40, 81 and 100.
      plat::PostMessage(w, kPexProgressSetPos, static_cast<plat::WParam>(done * 100 / length), 0);
    }
  }
  crc = ~crc;
  if (plat::IsWindow(w)) {
    // The parent is looked up only now; if the bar has none or is gone, the result is dropped.
    if (const plat::Hwnd parent = plat::GetParentWindow(w)) {
      plat::PostMessage(parent, kPexCrcDone, static_cast<plat::WParam>(job->tag), static_cast<plat::LParam>(crc));
    }
  }
}

}  // namespace

std::uintptr_t PexCrc32(const PexCrcTable& table, const void* bytes, std::size_t count, plat::Hwnd progressWindow) {
  if (bytes == nullptr || count == 0) return 0;
  if (!plat::IsWindow(progressWindow)) return PexCrc32(table, bytes, count);
  auto job = std::make_unique<CrcJob>();
  job->table = table;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  job->data.assign(p, p + count);
  job->window = progressWindow;
  job->tag = g_nextTag.fetch_add(1);
  // Read before the job is moved into the thread, after which the pointer here is empty.
  const std::uintptr_t tag = job->tag;
  try {
    std::thread(RunJob, std::move(job)).detach();
  } catch (const std::system_error&) {
    return 0;  // the job went with the failed start
  }
  return tag;
}
