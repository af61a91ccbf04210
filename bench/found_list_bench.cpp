// The found-files list while a scan posts files as fast as it can.
//
//   found_list_bench [files] [files per second, 0 = no pause]
//
// A thread posts found files with 72 x 54 thumbnails through the engine's
// worker, the way the deep scan does; the frame lists them in its icon view,
// shown offscreen. Prints the longest time the event loop was blocked while
// they arrived, how long sorting the full list by name and by size takes, the
// bytes the list holds for them, and the process's resident memory before and
// after. Exits 1 when the list holds more than its stated bound.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <ctime>

#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "recovery/wizard/images_frm.h"
#include "toolkit/qt_main_waker.h"
#include "toolkit/wizard_frm.h"

namespace {

// The list's bound per found file: the row with its name and its thumbnail, a
// JPEG of at most 72 x 72 pixels at quality 90 (noise-free camera thumbnails
// take 2 to 4 KB; this allows for grainy ones).
constexpr size_t kBoundPerFile = 8192;

// Processor time of the calling thread: a blocked loop that the machine's
// load stretched shows as wall time, not as this.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

TXRef<TXDRFileItem> FoundFile(int i) {
  auto item = MakeCounted<TXDRFileItem>(TXCountMode::cmThreadSafe);
  char name[32];
  std::snprintf(name, sizeof name, "%06d.jpg", i + 1);
  item->Name = name;
  item->Extension = ".jpg";
  item->Extents.Add(int64_t{i} * 1048576 + 4096, 400000 + (i * 7919) % 3000000);
  item->PictureSize = {4000 - (i % 7) * 100, 3000};
  item->Created = TXDateTime{45000.0 + (i * 37) % 1000};
  TXPicture& t = item->Thumbnail;
  t.Width = 72;
  t.Height = 54;
  t.Pixels.resize(72 * 54);
  // Gradients with a photo's grain, so the thumbnails compress as real ones do.
  uint32_t noise = static_cast<uint32_t>(i) * 2654435761u + 1;
  for (int y = 0; y < 54; ++y)
    for (int x = 0; x < 72; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int grain = static_cast<int>((noise >> 16) % 17) - 8;
      const auto channel = [grain](int v) { return static_cast<uint8_t>(std::clamp(v + grain, 0, 255)); };
      t.Pixels[static_cast<size_t>(y * 72 + x)] =
          PackPixel(channel((x * 3 + i) % 256), channel(y * 4), channel((i * 13 + x) % 256));
    }
  return item;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 0;

  TXQtMainWaker waker;
  TXOwned<TXCustomDRIni> ini = Make<TXCustomDRIni>();
  TXOwned<TXLyxEngine> engine = CreateLyxEngine(*ini, waker);
  TXWizardFrm window(engine.get());
  TXOwned<TXDRImagesFrm> frame = Make<TXDRImagesFrm>(engine.get());
  engine->ViewGear().Subscribe(TXDRAddFileAspect::Class, TXHandler(frame.get(), &TXDRImagesFrm::ProcessAddFile));
  frame->InitLargeIconView();
  window.resize(1280, 800);
  window.show();
  frame->ShowIn(window.MainPanel(), TXAlign::alClient);
  QApplication::processEvents();
  const long residentBefore = ResidentKiB();

  // The event loop's heartbeat: the longest gap between two ticks is the
  // longest time it was blocked.
  QElapsedTimer clock;
  clock.start();
  qint64 lastTick = clock.elapsed(), longest = 0;
  double lastCpu = ThreadCpuMs(), longestCpu = 0;
  int over50 = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - lastTick);
    if (now - lastTick > 50) ++over50;
    lastTick = now;
    const double cpu = ThreadCpuMs();
    longestCpu = std::max(longestCpu, cpu - lastCpu);
    lastCpu = cpu;
  });
  heartbeat.start();

  const uint32_t scan = engine->WorkerGear().BeginScan();
  std::atomic<bool> posted{false};
  const qint64 start = clock.elapsed();
  std::thread poster([&] {
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) {
      auto post = NewNotification<TXDRAddFileAspect>(TXCountMode::cmThreadSafe);
      post->GetAspect()->Item = FoundFile(i);
      post->GetAspect()->Scan = scan;
      engine->WorkerGear().Worker->Post(post);
      if (rate > 0) std::this_thread::sleep_until(begin + std::chrono::microseconds(int64_t{i + 1} * 1000000 / rate));
    }
    posted = true;
  });
  while (!posted || frame->Model().FileCount() < files) QApplication::processEvents(QEventLoop::AllEvents, 5);
  poster.join();
  const qint64 listed = clock.elapsed() - start;
  // Let the views lay out and paint what they have.
  const qint64 settleUntil = clock.elapsed() + 500;
  while (clock.elapsed() < settleUntil) QApplication::processEvents(QEventLoop::AllEvents, 5);
  heartbeat.stop();

  auto* sortList = frame->findChild<QComboBox*>("SortList");
  const auto timeSort = [&](int entry) {
    QElapsedTimer t;
    t.start();
    const double cpu = ThreadCpuMs();
    sortList->setCurrentIndex(entry);
    const qint64 sorted = t.elapsed();
    std::printf("  sort entry %d: %.1f ms processor time\n", entry, ThreadCpuMs() - cpu);
    QApplication::processEvents();  // the view's layout and paint after the sort
    return std::pair{sorted, t.elapsed()};
  };
  const auto byName = timeSort(1);
  const auto bySize = timeSort(3);
  const auto none = timeSort(0);

  const size_t held = frame->Model().HeldBytes();
  const size_t bound = kBoundPerFile * static_cast<size_t>(files);
  const long residentAfter = ResidentKiB();
  std::printf("files: %d posted at %s, listed in %lld ms\n", files,
              rate > 0 ? (std::to_string(rate) + "/s").c_str() : "full speed", static_cast<long long>(listed));
  std::printf("longest event-loop stall while listing: %lld ms wall (%d over 50 ms), %.1f ms of the main thread's processor time\n",
              static_cast<long long>(longest), over50, longestCpu);
  std::printf("sort by name: %lld ms (with layout and paint %lld ms)\n", static_cast<long long>(byName.first),
              static_cast<long long>(byName.second));
  std::printf("sort by size: %lld ms (with layout and paint %lld ms)\n", static_cast<long long>(bySize.first),
              static_cast<long long>(bySize.second));
  std::printf("back to arrival order: %lld ms (with layout and paint %lld ms)\n", static_cast<long long>(none.first),
              static_cast<long long>(none.second));
  std::printf("list holds %.1f MiB for them (%.0f bytes a file); bound %.1f MiB\n", held / 1048576.0,
              static_cast<double>(held) / files, bound / 1048576.0);
  std::printf("resident memory: %.1f MiB before, %.1f MiB after (+%.1f MiB)\n", residentBefore / 1024.0,
              residentAfter / 1024.0, (residentAfter - residentBefore) / 1024.0);
  engine->ViewGear().UnsubscribeObject(frame.get());
  return held <= bound ? 0 : 1;
}
