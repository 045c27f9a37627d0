// The control's members: drives and disc questions, settings and their rules, the
// failures members throw, reaching members by name, its size and about box.
#include "discavel/cDiscavel.h"
#include "discavel/frmAbout.h"
#include "common/TestDirs.h"
#include "DiscavelFixture.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace discavel;

namespace {

// Tracks of 13650 sectors (03:02), 4499 (00:59), a data track and a last audio track
// of 75 sectors that ends at the lead-out.
const CdImage &disc()
{
    // Built on the first call and kept until the program ends, so the pointers that useDrives
    // hands on stay valid through every test that uses this disc.
    static const CdImage d(QList<TrackSpec> {{13650}, {4499}, {300, true}, {75}});
    return d;
}

// Gives 0 when the call returns normally, so comparing with 0 proves that nothing was thrown. Only
// DiscavelError is caught; another exception passes through to GoogleTest and fails the test
// there.
int errorNumber(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DiscavelError &e) {
        return e.Number();
    }
    return 0;
}

// Empty when nothing was thrown. Like errorNumber, it lets exceptions of other types through.
QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DiscavelError &e) {
        return e.Description();
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so no setting or log carries over. Members are
// destroyed in reverse order: the control goes first, while the drives, encoders, fake device
// layer and folder it may still use are alive.
struct ControlFixture : ::testing::Test {
    TestDir dir;
    FakeMmc mmc;
    RecordingEncoders encoders;
    std::unique_ptr<DriveList> drives;
    cDiscavel control;

    // Makes one fake drive for each entry, in order, so the position in the list is the device
    // index. A null entry is a drive with no disc in it, and an empty list leaves the control with
    // no drive at all. The tests call it before Init.
    void useDrives(QList<const CdImage *> discs)
    {
        QStringList paths;
        for (int i = 0; i < discs.size(); ++i)
            paths << mmc.add(dir.file(QString("drive%1").arg(i)), discs[i]).path;
        // Held by pointer because the list can only be built once the paths are known, yet has to
        // last until the fixture goes.
        drives = std::make_unique<DriveList>(paths);
    }
};

} // namespace

TEST_F(ControlFixture, MembersBeforeInitThrow)
{
    useDrives({&disc()});
    // Each call sits in its own lambda so that one throw doesn't keep the next from being tried.
    // setDeviceIndex(3) comes last, and the check after the loop reads the value it left behind.
    const std::function<void()> calls[] = {
        [&] { control.GetDevices(); },       [&] { control.TrackCount(); },
        [&] { control.TrackLength(1); },     [&] { control.TrackType(1); },
        [&] { control.IsAudioCD(); },        [&] { control.SelectDevice(0); },
        [&] { control.OpenDrive(); },        [&] { control.CloseDrive(); },
        [&] { control.WMACodecs(); },        [&] { control.WMACodecFormats(0); },
        [&] { control.setDeviceIndex(3); },
    };
    for (const auto &call : calls)
        EXPECT_EQ(errorNumber(call), DiscavelError::NotInitialised);
    EXPECT_EQ(control.DeviceIndex(), 3); // stored before it failed
    // Cancel and DeInit are called bare, outside errorNumber: before Init they have to return
    // normally, and a throw here would fail the test.
    control.Cancel();
    EXPECT_EQ(control.DeInit(), 0);
}

TEST_F(ControlFixture, NoDrive)
{
    useDrives({});
    ASSERT_EQ(control.Init(), 0);
    EXPECT_TRUE(control.GetDevices().isEmpty());
    EXPECT_FALSE(control.SelectDevice(0));
    EXPECT_FALSE(control.OpenDrive());
    EXPECT_FALSE(control.CloseDrive());
    EXPECT_EQ(errorNumber([&] { control.TrackCount(); }), DiscavelError::NoTableOfContents);
    // The spy is attached only now, so it counts what setDeviceIndex raises and nothing from the
    // refused calls above.
    QSignalSpy errors(&control, &cDiscavel::Error);
    // After Init a bad index doesn't throw. The setter has no result to return, so the failure
    // comes as an Error signal, where SelectDevice answers false for the same index.
    control.setDeviceIndex(0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toInt(), 1);
    EXPECT_EQ(errors[0][1].toString(), "Can't select device");
}

TEST_F(ControlFixture, DrivesAndTheDisc)
{
    useDrives({nullptr, &disc()});
    ASSERT_EQ(control.Init(), 0);
    // The letters follow the position in the list, starting at D, and a drive without a disc is
    // listed too. The padding inside and at the end of the names is part of the comparison.
    EXPECT_EQ(control.GetDevices(), (QStringList {"D: WAVELORN FAKE CD-ROM      1.0 ", "E: WAVELORN FAKE CD-ROM      1.0 "}));

    QSignalSpy errors(&control, &cDiscavel::Error);
    control.setDeviceIndex(5);
    ASSERT_EQ(errors.size(), 1); // raised before the put returned
    EXPECT_EQ(errors[0][1].toString(), "Can't select device");
    // The refused index stays readable: the property holds what was put, not the drive in use.
    EXPECT_EQ(control.DeviceIndex(), 5);

    control.setDeviceIndex(0);
    // Selecting a drive that has no disc succeeds, so the count stays at 1. The missing disc shows
    // only when the table of contents is asked for.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(errorNumber([&] { control.TrackCount(); }), DiscavelError::NoTableOfContents); // no disc in D
    EXPECT_TRUE(control.SelectDevice(1));
    // SelectDevice changes the drive but not the DeviceIndex property, so from here the property
    // says 0 while the disc in drive 1 is being read.
    EXPECT_EQ(control.DeviceIndex(), 0);
    EXPECT_FALSE(control.SelectDevice(2));

    // Still drive 1's disc: the refused SelectDevice(2) just above left the earlier choice in
    // place.
    EXPECT_EQ(control.TrackCount(), 4);
    struct Case { qint32 track; const char *length; qint32 type; };
    // A second is 75 sectors and parts of one are dropped: 13650 / 75 = 182 s gives 03:02, while
    // 4499 / 75 = 59.98 s gives 00:59, not 01:00. The type is 1 for audio and 2 for data.
    const Case cases[] = {{1, "03:02", 1}, {2, "00:59", 1}, {3, "00:04", 2}, {4, "00:01", 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(control.TrackLength(c.track), c.length) << c.track;
        EXPECT_EQ(control.TrackType(c.track), c.type) << c.track;
    }
    // True although track 3 holds data; one audio track is enough, as the next test shows with a
    // disc that has none.
    EXPECT_TRUE(control.IsAudioCD());
    // Tracks count from 1 to TrackCount, here 4, so 0 and 5 are the nearest numbers outside the
    // range at each end.
    for (qint32 bad : {0, 5, -1})
        EXPECT_EQ(errorNumber([&] { control.TrackLength(bad); }), DiscavelError::SubscriptOutOfRange) << bad;
    EXPECT_EQ(errorNumber([&] { control.TrackType(6); }), DiscavelError::SubscriptOutOfRange);

    EXPECT_TRUE(control.OpenDrive());
    EXPECT_TRUE(control.CloseDrive());
}

TEST_F(ControlFixture, DataOnlyDiscIsNoAudioCd)
{
    const CdImage data(QList<TrackSpec> {{300, true}, {75, true}});
    const CdImage mixed(QList<TrackSpec> {{300, true}, {75}});
    useDrives({&data, &mixed});
    ASSERT_EQ(control.Init(), 0);
    control.setDeviceIndex(0);
    EXPECT_FALSE(control.IsAudioCD());
    control.setDeviceIndex(1);
    EXPECT_TRUE(control.IsAudioCD());
}

TEST_F(ControlFixture, InitSetsTheEncoderDefaults)
{
    useDrives({&disc()});
    // These are the values the encoder reports as its own. Init reads them and turns them into the
    // control's units, kbit/s and tenths, so they must be in place before Init is called.
    encoders.log(EncoderKind::OGG).current.EncoderMode = 0;
    encoders.log(EncoderKind::OGG).current.BitrateNominal = 191500; // to the even neighbour: 192
    encoders.log(EncoderKind::OGG).current.Quality = 0.25;         // 2.5 -> 2
    // Put before Init on purpose: Init overwrites both, which the rips below show by giving 32
    // instead of 320 and level 1000 instead of 4000.
    control.setMP3_Bitrate(320);
    control.setAPE_CompressionLevel(3);
    ASSERT_EQ(control.Init(), 0);
    control.setDeviceIndex(0);
    // Track 4 is the one-second audio track, which keeps the rips short.
    control.setTrackNumber(4);
    EventLog events(control);
    // The numbers select MP3, Ogg and APE, the three logs read below.
    for (qint32 kind : {2, 4, 5}) {
        control.setConvertTo(kind);
        ASSERT_TRUE(events.rip(control));
    }
    const auto mp3 = encoders.log(EncoderKind::MP3).settings.last();
    EXPECT_EQ(mp3.Bitrate, 32);
    EXPECT_EQ(mp3.VBRMaxBitrate, 192);
    EXPECT_EQ(mp3.VBRQuality, 3);
    EXPECT_FALSE(mp3.VBR);
    const auto ogg = encoders.log(EncoderKind::OGG).settings.last();
    EXPECT_EQ(ogg.EncoderMode, 0);
    // Both conversions at work: 191500 became 192 kbit/s in Init and goes back as 192 * 1000.
    // Likewise 0.25 became 2 tenths and returns as 0.2, so the encoder's own value isn't restored
    // exactly.
    EXPECT_EQ(ogg.BitrateNominal, 192000);
    EXPECT_DOUBLE_EQ(ogg.Quality, 0.2);
    EXPECT_EQ(encoders.log(EncoderKind::APE).settings.last().CompressionLevel, 1000);
}

TEST_F(ControlFixture, FormatSettingsReachTheirEncoder)
{
    useDrives({&disc()});
    ASSERT_EQ(control.Init(), 0);
    control.setDeviceIndex(0);
    control.setTrackNumber(4);
    EventLog events(control);
    // Rips once and returns the settings the encoder got for that rip; the log keeps earlier ones,
    // hence last(). The cast works because eConvertTo and EncoderKind number the formats alike.
    // The checks are EXPECT because ASSERT returns without a value, which a lambda with a result
    // can't do.
    auto rip = [&](eConvertTo kind) {
        control.setConvertTo(kind);
        EXPECT_TRUE(events.rip(control));
        EXPECT_EQ(events.events.last(), "Done");
        return encoders.log(EncoderKind(kind)).settings.last();
    };

    // WAV: zeros stand for 44100 Hz, 2 channels, 16 bits, and stay replaced.
    auto wav = rip(eConvertTo::WAV);
    EXPECT_EQ(wav.SampleRate, 44100);
    EXPECT_EQ(wav.Channels, 2);
    EXPECT_EQ(wav.BitsPerSample, 16);
    EXPECT_FALSE(wav.WriteWAVHeader);
    control.setWAV_SampleRate(22050);
    control.setWAV_Cahnnels(1);
    control.setWAV_BitsPerSample(8);
    control.setWAV_WrtieHeader(true);
    wav = rip(eConvertTo::WAV);
    EXPECT_EQ(wav.SampleRate, 22050);
    EXPECT_EQ(wav.Channels, 1);
    EXPECT_EQ(wav.BitsPerSample, 8);
    EXPECT_TRUE(wav.WriteWAVHeader);

    // MP3: zeros keep the encoder's own values.
    control.setMP3_VBR(true);
    control.setMP3_Bitrate(0);
    control.setMP3_MaxVBR(256);
    control.setMP3_VBRQuality(0);
    const auto mp3 = rip(eConvertTo::MP3);
    EXPECT_TRUE(mp3.VBR);
    EXPECT_FALSE(mp3.Bitrate);
    EXPECT_EQ(mp3.VBRMaxBitrate, 256);
    EXPECT_FALSE(mp3.VBRQuality);

    // APE: 0..4 become 1000..5000; anything else keeps the encoder's level.
    struct Ape { qint32 level; std::optional<qint32> given; };
    // The level given is (level + 1) * 1000, so 0 becomes 1000 and 4 becomes 5000. For 7 and -1
    // the setting has to be absent, which is different from being 0.
    for (const Ape &a : {Ape {0, 1000}, Ape {4, 5000}, Ape {7, std::nullopt}, Ape {-1, std::nullopt}}) {
        control.setAPE_CompressionLevel(a.level);
        EXPECT_EQ(rip(eConvertTo::APE).CompressionLevel, a.given) << a.level;
    }

    // Ogg: bitrate mode for Bitrate, kbit/s times 1000, quality in tenths.
    control.setOGG_Mode(eOGG_MODE::Bitrate);
    control.setOGG_BitrateNominal(192);
    control.setOGG_Quality(11);
    auto ogg = rip(eConvertTo::OGG);
    EXPECT_EQ(ogg.EncoderMode, 0);
    EXPECT_EQ(ogg.BitrateNominal, 192000);
    // 11 tenths are passed on as 1.1 without being clamped; the limit is kept by the encoder and
    // not by the control.
    EXPECT_DOUBLE_EQ(ogg.Quality, 1.1); // the encoder ignores what is outside 0..1
    control.setOGG_Mode(eOGG_MODE::Quality);
    EXPECT_EQ(rip(eConvertTo::OGG).EncoderMode, 1);

    // WMA: the two indexes go to the encoder, which says whether it offers them.
    control.setWMA_Codec(1);
    control.setWMA_Format(2);
    const auto wma = rip(eConvertTo::WMA);
    // Passed on unchanged and counted from 0, though the fake encoder was given no codec list in
    // this test.
    EXPECT_EQ(wma.Codec, 1);
    EXPECT_EQ(wma.Format, 2);
}

TEST_F(ControlFixture, SettingsSurviveASecondInitButFormatDefaultsReturn)
{
    useDrives({&disc()});
    ASSERT_EQ(control.Init(), 0);
    // The two settings fare differently: the sample rate outlives the second Init, while the MP3
    // bit rate goes back to its default of 32.
    control.setWAV_SampleRate(8000);
    control.setMP3_Bitrate(128);
    control.setDestinationFileName(dir.file("out.wav"));
    control.setTrackNumber(4);
    control.setDeviceIndex(0);
    // Runs again with no DeInit in between, which has to succeed too.
    ASSERT_EQ(control.Init(), 0);
    control.setDeviceIndex(0);
    EventLog events(control);
    for (eConvertTo kind : {eConvertTo::WAV, eConvertTo::MP3}) {
        control.setConvertTo(kind);
        ASSERT_TRUE(events.rip(control));
    }
    EXPECT_EQ(encoders.log(EncoderKind::WAV).settings.last().SampleRate, 8000);
    EXPECT_EQ(encoders.log(EncoderKind::MP3).settings.last().Bitrate, 32);
    // The destination is used as given: an MP3 rip writes to the name ending in .wav, with no
    // suffix put right or added.
    EXPECT_EQ(encoders.log(EncoderKind::MP3).file, dir.file("out.wav"));
    EXPECT_EQ(control.TrackNumber(), 4);
}

TEST_F(ControlFixture, PropertyChangeNotifications)
{
    // Seven settings are put and three are announced. The tag, the format, the track number and
    // the file name change silently. No Init is needed for any of them.
    QSignalSpy changed(&control, &cDiscavel::PropertyChanged);
    control.setMP3_VBR(true);
    control.setWAV_Cahnnels(1);
    control.setOGG_Quality(3);
    control.setTag_Title("x");
    control.setConvertTo(2);
    control.setTrackNumber(1);
    control.setDestinationFileName("f");
    // An ASSERT, since the lines below index into the list and would read past its end if a signal
    // were missing.
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[0][0].toString(), "MP3_VBR");
    EXPECT_EQ(changed[1][0].toString(), "WAV_Cahnnels");
    EXPECT_EQ(changed[2][0].toString(), "OGG_Quality");
}

TEST_F(ControlFixture, ConvertToOutsideSixteenBitsOverflows)
{
    // The value has to fit a signed 16-bit number, -32768 to 32767. Only the range is checked
    // here: 32767 is accepted though it selects none of the formats.
    EXPECT_EQ(errorNumber([&] { control.setConvertTo(40000); }), DiscavelError::Overflow);
    EXPECT_EQ(errorNumber([&] { control.setConvertTo(-40000); }), DiscavelError::Overflow);
    EXPECT_EQ(errorNumber([&] { control.setConvertTo(32767); }), 0);
}

TEST_F(ControlFixture, WmaListsComeFromTheWmaEncoder)
{
    useDrives({&disc()});
    encoders.log(EncoderKind::WMA).codecs = {"Windows Media Audio 9", "Voice"};
    ASSERT_EQ(control.Init(), 0);
    EXPECT_EQ(control.WMACodecs(), (QStringList {"Windows Media Audio 9", "Voice"}));
    EXPECT_EQ(control.WMACodecFormats(1), QStringList {"Voice 128 kbit/s"});
    // A codec index past the end gives an empty list and doesn't throw, unlike a track number out
    // of range.
    EXPECT_TRUE(control.WMACodecFormats(2).isEmpty());
}

TEST_F(ControlFixture, MembersByName)
{
    useDrives({&disc()});
    qint32 result = -1;
    // invokeMethod returns false when no invokable member matches the name and argument types, so
    // each ASSERT_TRUE checks that the member can be reached. The call is made directly on this
    // thread, so the result is filled in on return.
    ASSERT_TRUE(QMetaObject::invokeMethod(&control, "Init", Q_RETURN_ARG(qint32, result)));
    EXPECT_EQ(result, 0);
    // setProperty returns true only for a declared property. For an unknown name Qt would add a
    // dynamic property and return false.
    EXPECT_TRUE(control.setProperty("DeviceIndex", 0));
    EXPECT_TRUE(control.setProperty("TrackNumber", 4));
    EXPECT_EQ(control.property("TrackNumber").toInt(), 4);
    ASSERT_TRUE(QMetaObject::invokeMethod(&control, "setConvertTo", Q_ARG(qint32, 1)));
    // The argument must be qint16: members are looked up by their full signature, and a qint32
    // would find no match.
    ASSERT_TRUE(QMetaObject::invokeMethod(&control, "setWAV_Cahnnels", Q_ARG(qint16, 2)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&control, "setTag_Title", Q_ARG(QString, "Song")));
    QString length;
    ASSERT_TRUE(QMetaObject::invokeMethod(&control, "TrackLength", Q_RETURN_ARG(QString, length), Q_ARG(qint32, 1)));
    EXPECT_EQ(length, "03:02");
    QStringList devices;
    ASSERT_TRUE(QMetaObject::invokeMethod(&control, "GetDevices", Q_RETURN_ARG(QStringList, devices)));
    EXPECT_EQ(devices.size(), 1);
    // Connected before Rip is called, so that the event waitEnd waits for can't be missed.
    EventLog events(control);
    ASSERT_TRUE(QMetaObject::invokeMethod(&control, "Rip"));
    ASSERT_TRUE(events.waitEnd());
    EXPECT_EQ(events.events.last(), "Done");
    // The log joins the tag fields with '|', and the title is the first of them.
    EXPECT_EQ(encoders.log(EncoderKind::WAV).tags.last().section('|', 0, 0), "Song");
    // Write-only settings have no getter, not even through the meta-object.
    EXPECT_FALSE(control.property("ConvertTo").isValid());
    // Looked up in the class's own property table, because property() gives an invalid value for a
    // name that isn't declared as well as for one that can't be read.
    EXPECT_EQ(control.metaObject()->indexOfProperty("Tag_Title"), -1);
}

TEST_F(ControlFixture, KeepsItsSizeAndShowsTheAboutBox)
{
    QWidget host;
    host.resize(300, 200);
    control.setParent(&host);
    // The control keeps 34 by 34 pixels whatever size it is asked to take, even inside a larger
    // parent.
    control.resize(200, 100);
    EXPECT_EQ(control.size(), QSize(34, 34));
    EXPECT_EQ(control.sizeHint(), QSize(34, 34));

    QString caption, text;
    // The handler runs in place of the modal loop, which would otherwise wait for a user. It reads
    // the dialog while it is up, presses the button and hands back the dialog's result.
    platform::setModalHandler([&](QDialog *dlg) {
        caption = dlg->windowTitle();
        text = dlg->findChild<QLabel *>("Label1")->text();
        EXPECT_EQ(dlg->size(), QSize(312, 91));
        dlg->findChild<QPushButton *>("cmdOK")->click();
        return dlg->result();
    });
    control.ShowAboutBox();
    // The handler holds references to this test's local strings, so it has to be removed before
    // they go out of scope.
    platform::setModalHandler({});
    EXPECT_EQ(caption, "Discavel ActiveX");
    EXPECT_EQ(text, "Discavel ActiveX - Rip audio CDs to MP3, WAV, WMA, OGG and APE audio files.");
    // Needed before the test ends: host is destroyed ahead of the fixture and deletes its
    // children, but the control is a member of the fixture and not a heap object.
    control.setParent(nullptr);
}

// A plain TEST without the fixture, because each case needs a new control and drive list and reads
// real paths instead of fake drives.
TEST(ControlBadDrives, ListsThatHoldNoReadableDisc)
{
    TestDir dir;
    QFile text(dir.file("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no disc here\n");
    text.close();
    QDir(dir.path()).mkdir("folder");
    // A cue whose second track starts past the end of its bin.
    const QString shortCue = CdImage(QList<TrackSpec> {{100}, {100}}).write(dir.path(), "short", 60);
    // A cue whose bin is gone, and an image that is not there at all.
    const QString noBin = CdImage(QList<TrackSpec> {{100}}).write(dir.path(), "nobin");
    // Removed only after write() has made both files, which leaves a cue that names a bin no
    // longer there.
    QFile::remove(dir.file("nobin.bin"));
    // why: what the errors name, as the CD window does (empty: nothing to name).
    struct Case { const char *what; QStringList drives; int devices; QString why; };
    // A folder and /dev/null get no drive at all. The other paths keep theirs even when nothing
    // can be read from them, so that the errors can name what is wrong.
    const Case cases[] = {
        {"a text file, as the sound recorder lists it", {dir.file("notes.txt")}, 1, dir.file("notes.txt") + " is not a disc image"},
        {"a folder", {dir.file("folder")}, 0, {}},
        {"/dev/null", {"/dev/null"}, 0, {}},
        {"a cue promising more than its bin", {shortCue}, 1, shortCue},
        {"a cue whose bin is missing", {noBin}, 1, dir.file("nobin.bin") + ", which is missing"},
        {"a missing image", {dir.file("gone.cue")}, 1, "The disc image " + dir.file("gone.cue") + " is missing"},
    };
    for (const Case &c : cases) {
        RecordingEncoders encoders;
        DriveList list(c.drives);
        cDiscavel control;
        EventLog events(control);
        ASSERT_EQ(control.Init(), 0) << c.what;
        EXPECT_EQ(control.GetDevices().size(), c.devices) << c.what;
        // Asked before a device has been chosen, so it fails here whatever the list holds.
        EXPECT_EQ(errorNumber([&] { control.TrackCount(); }), DiscavelError::NoTableOfContents) << c.what;
        // With no drive, putting the index would raise an Error of its own, and the count of
        // exactly one event after the rip would no longer hold.
        if (c.devices > 0)
            control.setDeviceIndex(0);
        const QString noToc = errorText([&] { control.TrackCount(); });
        EXPECT_TRUE(noToc.startsWith("No table of contents: ")) << noToc.toStdString();
        EXPECT_TRUE(noToc.contains(c.why)) << c.what << ": " << noToc.toStdString();
        control.setConvertTo(eConvertTo::WAV);
        control.setTrackNumber(1);
        control.setDestinationFileName(dir.file("out.wav"));
        // True means that the rip came to an end, not that it worked; the failure is the single
        // event checked next.
        ASSERT_TRUE(events.rip(control)) << c.what;
        // The only drive is D. With no drive the letter is missing and the message names
        // ":\Track01.cda".
        const QString couldNot = QString("Error 3 Could not open: %1:\\Track01.cda").arg(c.devices ? "D" : "");
        ASSERT_EQ(events.events.size(), 1) << c.what;
        if (c.why.isEmpty())
            EXPECT_EQ(events.events[0], couldNot) << c.what;
        else
            EXPECT_TRUE(events.events[0].startsWith(couldNot + " (") && events.events[0].contains(c.why))
                << c.what << ": " << events.events[0].toStdString();
        // The disc is opened before the encoder is touched, so a rip that fails here never starts
        // one and makes no output file.
        EXPECT_EQ(encoders.log(EncoderKind::WAV).inits, 0) << c.what;
        EXPECT_FALSE(QFile::exists(dir.file("out.wav"))) << c.what;
    }
}
