// A card this user may not open is read through the desktop's disk service: here a
// stand-in on a private bus that hands out a descriptor of a card image.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "apps/recoverer/lang/recoverer_lang.h"
#include "core/language/app_wizard.h"
#include "platform/block_device.h"
#include "recovery/engine/found_file_aspects.h"
#include "recovery/engine/lyx_ini.h"
#include "recovery/wizard/disk_frm.h"
#include "tests/fixtures/fat_builder.h"
#include "tests/fixtures/jpeg_builder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/recovery/wizard/wizard_rig.h"
#include "toolkit/qt_main_waker.h"
#include "platform/device_access.h"

namespace {

// A block node nobody may open, not even root: it lives on a nodev mount.
bool DeniedNode(const TempDir& dir, const std::string& name) {
  ::mkdir((dir / "nodev").c_str(), 0755);
  if (::mount("tmpfs", (dir / "nodev").c_str(), "tmpfs", MS_NODEV, "size=64k") != 0) return false;
  return ::mknod((dir / ("nodev/" + name)).c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0;
}

class UDisksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a nodev mount";
    if (!DeniedNode(Dir, "cardsdx") || ::mknod((Dir / "nodev/refusedsdy").c_str(), S_IFBLK | 0600, makedev(7, 251)) != 0)
      GTEST_SKIP() << "cannot make a denied block node";
    Mounted = true;
    FatBuilder fat({.FatBits = 32, .SizeBytes = 40 << 20});
    fat.AddFolder("DCIM");
    for (int i = 1; i <= 3; ++i)
      fat.AddFile("DCIM/IMG_000" + std::to_string(i) + ".JPG",
                  BuildJpeg({.Width = 120, .Height = 90, .Header = TestJpegHeader::App1Exif, .Seed = uint32_t(i)}));
    fat.WriteTo(Dir / "card.bin");

    Bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!Bus.waitForReadyRead(10000)) GTEST_SKIP() << "no dbus-daemon";
    const QByteArray address = Bus.readLine().trimmed();
    // The program's system bus is the private one from here on.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    Standin.start(QStringLiteral(UDISKS_STANDIN),
                  {QString::fromUtf8(address), "cardsdx", QString::fromStdString(Dir / "card.bin"), "refusedsdy"});
    ASSERT_TRUE(Standin.waitForReadyRead(10000)) << Standin.readAllStandardError().toStdString();
    InstallUDisksDeviceAccess();
  }
  void TearDown() override {
    SetDeviceOpenFallback({});
    Standin.kill();
    Standin.waitForFinished();
    Bus.kill();
    Bus.waitForFinished();
    if (Mounted) ::umount((Dir / "nodev").c_str());
  }

  TempDir Dir;
  bool Mounted = false;
  QProcess Bus, Standin;
};

TEST_F(UDisksTest, AScanThroughTheHandedDescriptorFindsTheFilesAndARefusalIsExplained) {
  EXPECT_EQ(UDisksBlockObjectPath("/dev/dm-0"), "/org/freedesktop/UDisks2/block_devices/dm_2d0");
  int error = 0;
  EXPECT_NE(OpenBlockDevice(Dir / "nodev/cardsdx", error), nullptr);
  EXPECT_EQ(OpenBlockDevice(Dir / "nodev/refusedsdy", error), nullptr);
  EXPECT_EQ(error, EACCES) << "the refusal is told as the missing permission";

  TXQtMainWaker waker;
  auto ini = Make<TXLyxIni>();
  ini->Reset();
  auto engine = CreateLyxEngine(*ini, waker);
  auto disk = NewNotification<TXDiskAspect>();
  disk->GetAspect()->Name = Dir / "nodev/cardsdx";
  disk->GetAspect()->Unusable = 0;
  engine->ViewGear().Notify(*disk);
  engine->ViewGear().Notify(*NewNotification<TXDRActionDeepScan>());
  QElapsedTimer timer;
  timer.start();
  while (engine->WorkerGear().Thread() != nullptr && timer.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(engine->DataGear().ScanResult.Code, 0) << engine->DataGear().ScanResult.Text;
  EXPECT_GE(engine->DataGear().Files.Count(), 3u);
  engine.reset();

  // The process keeps one system bus connection, so the drive page is tried on the same bus.
  TXAppWizard wizard;
  wizard.AppID = 7000;
  wizard.AppVer = 500;
  wizard.AddLanguage(RecovererLgStream().Data.DataStream);
  wizard.SelectStartLanguage();
  auto plain = Make<TXLyxEngine>(waker);
  QWidget panel;
  panel.resize(624, 356);
  auto frame = Make<TXDRDiskFrm>(plain.get());
  const std::string refused = Dir / "nodev/refusedsdy", card = Dir / "nodev/cardsdx";
  frame->DriveLister = [&] {
    std::vector<TXDriveEntry> drives(2);
    drives[0].DevicePath = refused;
    drives[1].DevicePath = card;
    return drives;
  };
  frame->SetVisible(false);
  frame->ShowIn(&panel, TXAlign::alClient);
  panel.show();
  EXPECT_TRUE(frame->Invalid());
  EXPECT_FALSE(frame->AccessLabel->isHidden());
  EXPECT_TRUE(frame->AccessLabel->text().contains("pkexec"));
  Shoot(panel, "refused");
  frame->RefreshDrives(card);
  EXPECT_FALSE(frame->Invalid()) << "the handed descriptor reads";
  EXPECT_TRUE(frame->AccessLabel->isHidden());

  // Every open of a drive after the first takes the service's first answer:
  // one password prompt per drive, and a refusal is not asked again.
  Standin.waitForReadyRead(200);
  const QString asked = QString::fromLocal8Bit(Standin.readAllStandardOutput());
  EXPECT_EQ(asked.count("asked cardsdx"), 1) << asked.toStdString();
  EXPECT_EQ(asked.count("asked refusedsdy"), 1) << asked.toStdString();
}

}  // namespace
