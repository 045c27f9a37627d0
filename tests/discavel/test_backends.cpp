// The CD back ends over their seams: pass-through commands to a fake MMC drive, the
// kernel/image back end on BIN/CUE images, the order in which the manager tries them.
#include "discavel/cdaccess/CDAccessIOCTL.h"
#include "discavel/cdaccess/CDAccessSPTI.h"
#include "discavel/cdaccess/CDManager.h"
#include "common/TestDirs.h"
#include "DiscavelFixture.h"
#include "platform/CdDrives.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace discavel;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Audio, data, audio; the data track starts at sector 300. Built on the first call and kept until
// the program ends, so the fake drives can hold a pointer to it.
const CdImage &smallDisc()
{
    static const CdImage disc(QList<TrackSpec> {{300}, {200, true}, {150}});
    return disc;
}

} // namespace

TEST(DriveList, EntriesAndLetters)
{
    TestDir dir;
    const QString image = smallDisc().write(dir.path(), "disc");
    QFile text(dir.file("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a disc");
    text.close();
    QDir(dir.path()).mkdir("folder");
    DriveList list({image, dir.file("folder"), "/dev/null", dir.file("missing.cue"), dir.file("notes.txt"), image});
    const QList<platform::CdDrive> drives = platform::cdDrives();
    // Folders and character devices are no drives; a missing image is a drive without a disc.
    ASSERT_EQ(drives.size(), 4);
    // Letters run on from D over the entries that are kept, and a skipped entry uses none up: the
    // image listed a second time, sixth in the list, is G and not I.
    EXPECT_EQ(drives[0].letter, 'D');
    EXPECT_EQ(drives[1].letter, 'E');
    EXPECT_EQ(drives[1].path, dir.file("missing.cue"));
    EXPECT_TRUE(drives[1].image);
    EXPECT_EQ(drives[2].path, dir.file("notes.txt"));
    EXPECT_EQ(drives[3].letter, 'G');
    EXPECT_TRUE(drives[0].image);
}

TEST(Spti, CommandBlocksNamesAndSectors)
{
    TestDir dir;
    FakeMmc mmc;
    FakeDrive &drive = mmc.add(dir.file("d0"), &smallDisc());
    DriveList list({drive.path});
    CDAccessSPTI spti;
    ASSERT_EQ(spti.InitMe(), CD_OK);
    ASSERT_EQ(spti.DeviceCount(), 1);
    EXPECT_EQ(spti.DeviceChar(0), "D");
    EXPECT_EQ(spti.DeviceName(0), "WAVELORN FAKE CD-ROM      1.0 "); // trailing blanks of the answer stay
    // INQUIRY, the first command the drive gets, with room for 0x4C = 76 bytes of answer.
    EXPECT_EQ(drive.commands.value(0), hex("12000000" "4C00"));

    CDTOC toc;
    // Listing the drives selects none: until SelectDevice succeeds, the TOC and the tray have no
    // drive to go to. The two refused indexes are the nearest ones outside a list of one.
    EXPECT_EQ(spti.GetTOC(toc), CD_NoDevice);
    EXPECT_EQ(spti.OpenCD(), CD_NoDevice);
    EXPECT_EQ(spti.SelectDevice(1), CD_OutOfRange);
    EXPECT_EQ(spti.SelectDevice(-1), CD_OutOfRange);
    ASSERT_EQ(spti.SelectDevice(0), CD_OK);

    ASSERT_EQ(spti.GetTOC(toc), CD_OK);
    // READ TOC from track 0 on, with block addresses rather than MSF. The room is 0x0324 = 804
    // bytes: a header of 4 and 100 entries of 8, enough for 99 tracks and the lead-out.
    EXPECT_EQ(drive.commands.last(), hex("43000000000000032400"));
    // The lead-out counts as an entry, so three tracks give 4. track() counts from 1.
    EXPECT_EQ(toc.TrackCount(), 4);
    EXPECT_EQ(toc.track(2).StartLBA(), 300);
    EXPECT_FALSE(toc.track(2).IsAudio());

    QByteArray sectors(4 * 2352 + 16, char(0x5A));
    ASSERT_EQ(spti.ReadSectorsRAW(4, 4, sectors.data()), CD_OK);
    // READ CD: the start sector in bytes 2 to 5, the count in bytes 6 to 8, both high byte first.
    // F8 asks for sync, headers, user data and error correction, the whole 2352 bytes of a sector.
    EXPECT_EQ(drive.commands.last(), hex("BE0000000004000004F80000"));
    EXPECT_EQ(sectors.left(4 * 2352), smallDisc().sectorsBytes(4, 4));
    EXPECT_EQ(sectors.mid(4 * 2352), QByteArray(16, char(0x5A))); // exactly 9408 bytes moved
    // The three address bytes differ, so a swapped order would show in the command. The command
    // still reaches the drive; the sector is not checked against the disc beforehand.
    ASSERT_EQ(spti.ReadSectorsRAW(0x010203, 1, sectors.data()), CD_ReadFailed); // past the disc
    EXPECT_EQ(drive.commands.last(), hex("BE0000010203000001F80000"));

    EXPECT_EQ(spti.OpenCD(), CD_OK);
    // START STOP UNIT: byte 4 is 02 to eject and 03 to load, bit 1 moving the tray and bit 0
    // telling the direction.
    EXPECT_EQ(drive.commands.last(), hex("1B0000000200"));
    EXPECT_TRUE(drive.trayOpen);
    EXPECT_EQ(spti.CloseCD(), CD_OK);
    EXPECT_EQ(drive.commands.last(), hex("1B0000000300"));
    EXPECT_FALSE(drive.trayOpen);
}

TEST(Spti, EachFaultHasItsStatus)
{
    // The status expected of GetTOC, of reading sectors 4 to 7 and of OpenCD, once the fault is
    // set.
    struct Case {
        const char *what;
        std::function<void(FakeDrive &)> fault;
        qint32 toc, read, tray;
    };
    // Sector 5 lies within the four that are read, so a bad or recovered sector touches the read
    // and not the TOC. The last answer is well formed but names last track 0, with only a lead-out
    // entry behind it; reading and the tray do not depend on it.
    const Case cases[] = {
        {"good", [](FakeDrive &) {}, CD_OK, CD_OK, CD_OK},
        {"medium error", [](FakeDrive &d) { d.badSectors = {5}; }, CD_OK, CD_ReadFailed, CD_OK},
        {"recovered error", [](FakeDrive &d) { d.recoveredSectors = {5}; }, CD_OK, CD_OK, CD_OK},
        {"no medium", [](FakeDrive &d) { d.disc = nullptr; }, CD_Failed, CD_ReadFailed, CD_OK},
        {"short transfer", [](FakeDrive &d) { d.shortTransfer = true; }, CD_OK, CD_ReadFailed, CD_OK},
        {"time-out", [](FakeDrive &d) { d.timeout = true; }, CD_Failed, CD_ReadFailed, CD_Failed},
        {"last track 0", [](FakeDrive &d) { d.tocAnswer = QByteArray::fromHex("000a0100" "0010aa0000000100"); }, CD_Failed, CD_OK, CD_OK},
    };
    for (const Case &c : cases) {
        TestDir dir;
        FakeMmc mmc;
        FakeDrive &drive = mmc.add(dir.file("d0"), &smallDisc());
        DriveList list({drive.path});
        CDAccessSPTI spti;
        ASSERT_EQ(spti.InitMe(), CD_OK) << c.what;
        spti.SelectDevice(0);
        // Set only after the drive is listed and selected, so the fault meets the three calls
        // below and not InitMe.
        c.fault(drive);
        CDTOC toc;
        QByteArray sectors(4 * 2352, 0);
        EXPECT_EQ(spti.GetTOC(toc), c.toc) << c.what;
        EXPECT_EQ(spti.ReadSectorsRAW(4, 4, sectors.data()), c.read) << c.what;
        EXPECT_EQ(spti.OpenCD(), c.tray) << c.what;
    }
}

TEST(Spti, DriveWhoseInquiryFailsIsListedWithoutNames)
{
    TestDir dir;
    FakeMmc mmc;
    FakeDrive &drive = mmc.add(dir.file("d0"), &smallDisc());
    // Set before InitMe, which is when the names are asked for.
    drive.inquiryFails = true;
    DriveList list({drive.path});
    CDAccessSPTI spti;
    ASSERT_EQ(spti.InitMe(), CD_OK);
    // Vendor, product and revision are joined by single blanks; with all three empty, the two
    // blanks are left.
    EXPECT_EQ(spti.DeviceName(0), "  ");
    EXPECT_EQ(spti.DeviceName(1), ""); // outside the list
    EXPECT_EQ(spti.DeviceChar(1), "");
}

TEST(Spti, SucceedsOnlyWithEveryStatusGood)
{
    // A reply that was sent, with the given statuses and byte count. A key below 0 leaves the
    // sense data empty; otherwise it goes into byte 2 of fixed-format sense data (0x70).
    auto reply = [](int scsi, int host, int driver, int key, int moved) {
        platform::ScsiReply r;
        r.sent = true;
        r.scsiStatus = scsi, r.hostStatus = host, r.driverStatus = driver, r.transferred = moved;
        if (key >= 0) {
            r.sense = QByteArray(18, 0);
            r.sense[0] = char(0x70);
            r.sense[2] = char(key);
        }
        return r;
    };
    struct Case { const char *what; platform::ScsiReply r; bool ok; };
    // SCSI status 2 is CHECK CONDITION and passes only with sense key 1, recovered error; the
    // driver status 0x08 beside it merely says that sense data is there. Each of the other
    // failures spoils one thing alone. 100 bytes are asked for, so 99 is short.
    const Case cases[] = {
        {"good", reply(0, 0, 0, -1, 100), true},
        {"recovered error", reply(2, 0, 0x08, 1, 100), true},
        {"medium error", reply(2, 0, 0x08, 3, 100), false},
        {"check condition without sense", reply(2, 0, 0, -1, 100), false},
        {"busy", reply(8, 0, 0, -1, 100), false},
        {"host time-out", reply(0, 3, 0, -1, 100), false},
        {"driver time-out", reply(0, 0, 6, -1, 100), false},
        {"short", reply(0, 0, 0, -1, 99), false},
        {"not sent", platform::ScsiReply {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CDAccessSPTI::Succeeded(c.r, 100), c.ok) << c.what;
}

TEST(Ioctl, ImagesAsCdInfoReadsThem)
{
    TestDir dir;
    const CdImage disc(QList<TrackSpec> {{300}, {200, true}, {1234}, {75}});
    DriveList list({disc.write(dir.path(), "disc")});
    CDAccessIOCTL ioctl;
    ASSERT_EQ(ioctl.InitMe(), CD_OK);
    ASSERT_EQ(ioctl.DeviceCount(), 1);
    EXPECT_EQ(ioctl.DeviceName(0), "Generic CD-ROM drive v1");
    CDTOC toc;
    // With no drive selected the two calls differ: the TOC reports the missing device, a read just
    // fails.
    EXPECT_EQ(ioctl.GetTOC(toc), CD_NoDevice);
    QByteArray sector(2352, 0);
    EXPECT_EQ(ioctl.ReadSectorsRAW(0, 1, sector.data()), CD_ReadFailed);
    ioctl.SelectDevice(0);
    ASSERT_EQ(ioctl.GetTOC(toc), CD_OK);

    // cd-info's track list: "  n: MSF  LSN  type ..." and the lead-out as 170.
    int exitCode = -1;
    // cd-info reads the same cue sheet on its own, so the expected starts and types do not come
    // from the code under test.
    const QString info = QString::fromUtf8(runTool("cd-info", {"--no-header", "--no-device-info", "--no-disc-mode",
                                                               "--cue-file", dir.file("disc.cue")}, &exitCode));
    ASSERT_EQ(exitCode, 0) << info.toStdString();
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+): \\S+\\s+(\\d+) (audio|data|leadout)"),
                                        QRegularExpression::MultilineOption);
    int rows = 0;
    for (auto it = row.globalMatch(info); it.hasNext(); ++rows) {
        const auto m = it.next();
        const int number = m.captured(1).toInt();
        // 170 is 0xAA, the lead-out's track number on a CD. In the TOC it is the last entry, so
        // here row 170 is compared with entry 5.
        const int entry = number == 170 ? toc.TrackCount() : number;
        EXPECT_EQ(toc.track(entry).StartLBA(), m.captured(2).toInt()) << "track " << number;
        if (number != 170)
            EXPECT_EQ(toc.track(entry).IsAudio(), m.captured(3) == "audio") << "track " << number;
    }
    // Without this count, output that the pattern does not match would skip the loop and pass.
    EXPECT_EQ(rows, disc.trackCount() + 1);
    EXPECT_EQ(toc.TrackCount(), disc.trackCount() + 1);
}

TEST(Ioctl, ReadsSectorsAndHasNoTray)
{
    TestDir dir;
    DriveList list({smallDisc().write(dir.path(), "disc")});
    CDAccessIOCTL ioctl;
    ASSERT_EQ(ioctl.InitMe(), CD_OK);
    ioctl.SelectDevice(0);
    QByteArray sectors(3 * 2352, 0);
    // The last three sectors of the first track, right up to the data track at 300.
    ASSERT_EQ(ioctl.ReadSectorsRAW(297, 3, sectors.data()), CD_OK);
    EXPECT_EQ(sectors, smallDisc().sectorsBytes(297, 3));
    // The lead-out's address is the first one past the last readable sector.
    EXPECT_EQ(ioctl.ReadSectorsRAW(smallDisc().leadOut(), 1, sectors.data()), CD_ReadFailed);
    EXPECT_EQ(ioctl.OpenCD(), CD_Failed);
    EXPECT_EQ(ioctl.CloseCD(), CD_Failed);
}

// Every drive of the machine's list keeps its place (the sound recorder numbers them
// so): an image that is missing or cannot be read is a drive without a disc, and one
// put in place later is read.
TEST(Ioctl, EveryImageDriveKeepsItsPlace)
{
    TestDir dir;
    const QString good = smallDisc().write(dir.path(), "disc");
    QFile text(dir.file("notes.cue"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no cue sheet\n");
    text.close();
    QFile other(dir.file("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const QString later = dir.file("later.cue");
    DriveList list({dir.file("missing.toc"), dir.file("notes.cue"), dir.file("notes.txt"), "/dev/null", dir.path(), later, good});
    CDAccessIOCTL ioctl;
    ASSERT_EQ(ioctl.InitMe(), CD_OK);
    // Of the seven entries /dev/null and the folder are dropped. The other five are D to H in list
    // order, with later.cue at index 3 and the good image last.
    ASSERT_EQ(ioctl.DeviceCount(), 5);
    const QList<qint32> tocs = {CD_Failed, CD_Failed, CD_Failed, CD_Failed, CD_OK};
    for (qint32 i = 0; i < 5; ++i) {
        EXPECT_EQ(ioctl.DeviceChar(i), QString(QChar('D' + i)));
        // Selecting works for a drive without a disc too; only its TOC fails.
        ASSERT_EQ(ioctl.SelectDevice(i), CD_OK);
        CDTOC toc;
        EXPECT_EQ(ioctl.GetTOC(toc), tocs[i]) << i;
    }
    // The image appears after InitMe, and the same object has to find it without listing the
    // drives again.
    ASSERT_TRUE(QFile::copy(good, later) && QFile::copy(dir.file("disc.bin"), dir.file("later.bin")));
    QFile sheet(later);
    ASSERT_TRUE(sheet.open(QIODevice::ReadWrite));
    // The copied sheet still names disc.bin. The new name is one letter longer, so writing from
    // the start covers the old text and leaves no tail of it.
    const QByteArray renamed = sheet.readAll().replace("disc.bin", "later.bin");
    sheet.seek(0);
    sheet.write(renamed);
    sheet.close();
    ioctl.SelectDevice(3);
    CDTOC toc;
    ASSERT_EQ(ioctl.GetTOC(toc), CD_OK);
    QByteArray sectors(3 * 2352, 0);
    ASSERT_EQ(ioctl.ReadSectorsRAW(297, 3, sectors.data()), CD_OK);
    EXPECT_EQ(sectors, smallDisc().sectorsBytes(297, 3));
}

TEST(Manager, TrialOrder)
{
    TestDir dir;
    const QString image = smallDisc().write(dir.path(), "disc");
    struct Case { const char *what; bool fake; QStringList drives; bool disableIoctl; const char *active; };
    // The fake drive has the path of a real image, so in the first case either back end could read
    // it and the result shows which is tried first. In the second, only the first of the two
    // images is known to the fake.
    const Case cases[] = {
        {"pass-through first", true, {image}, false, "spti"},
        // Pass-through cannot read an image listed beside its drive: both are left to
        // the back end that reads images too.
        {"an image beside a pass-through drive", true, {image, smallDisc().write(dir.path(), "other")}, false, "ioctl"},
        {"kernel requests when pass-through finds nothing", false, {image}, false, "ioctl"},
        {"nothing left when kernel requests are left out", false, {image}, true, nullptr},
        {"no drive at all", true, {}, false, nullptr},
    };
    for (const Case &c : cases) {
        // Lives for one case, so no fake drive is carried over into the next; left empty,
        // pass-through finds nothing.
        std::optional<FakeMmc> mmc;
        if (c.fake)
            mmc.emplace().add(image, &smallDisc());
        DriveList list(c.drives);
        CDManager manager;
        // InitManager returns whether a back end was found.
        EXPECT_EQ(manager.InitManager(c.disableIoctl), c.active != nullptr) << c.what;
        ICDAccess *active = manager.ActiveBackEnd();
        // Without a back end both casts give null, and EXPECT_STREQ takes two null pointers as
        // equal.
        const char *kind = dynamic_cast<CDAccessSPTI *>(active) ? "spti" : dynamic_cast<CDAccessIOCTL *>(active) ? "ioctl" : nullptr;
        EXPECT_STREQ(kind, c.active) << c.what;
        // With no back end the manager can still be called: it answers with zero, an empty name or
        // false.
        if (!c.active) {
            EXPECT_EQ(manager.DeviceCount(), 0);
            EXPECT_EQ(manager.DeviceName(0), "");
            EXPECT_FALSE(manager.SelectDevice(0));
            EXPECT_FALSE(manager.OpenCD());
            EXPECT_FALSE(manager.GetTOC());
        }
    }
}
