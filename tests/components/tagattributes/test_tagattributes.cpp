/*
 * Builds small media files in a temporary directory, edits or reads their tags through
 * TagAttributes, TagHolder, TagStore, TagBatch and TagWriteGroup, and compares the outcome with
 * the library's own reader, with mutagen's view and with the raw bytes. Edits address an attribute
 * by the index a read reported, so a test reads again before it modifies or deletes by index.
 * TagHolder is one shared instance and its genre list is static, so both outlive a test: the tests
 * clear them, or start with a write to an empty path, to keep values of one case out of the next.
 * Cases that need a process-wide limit or another user run in a forked child, which hands back the
 * status as its exit code.
 */
#include "common/MediaFixtures.h"
#include "common/Deadlines.h"
#include "common/TestDirs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tagattributes/TagWriteGroup.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "tags/TagFixtures.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// One attribute as the signal delivers it. The value stays in its reported form: a text carries
// its quotes ("Song" with the quote marks), a number its type after a comma (7, DWORD), a picture
// a bracketed text ending in " bytes]".
struct Event {
    int index;
    QString name, type, value;
    int stream, lang;
};

// Every ReadTags event of one read, recorded by the handler as it runs.
QList<Event> readAll(const QString &file, int *status = nullptr)
{
    // The signal has no queue here: the handler runs inside ReadAttributes, so the list is
    // complete when that call returns and may be filled through a reference to a local.
    TagAttributes tags;
    QList<Event> events;
    QObject::connect(&tags, &TagAttributes::ReadTags,
                     [&](int i, const QString &n, int s, int l, const QString &t, const QString &v) {
                         // The signal passes stream and language before type and value, while
                         // Event holds them last; the initialiser reorders them, and swapping two
                         // of the same type would still compile.
                         events.append({i, n, t, v, s, l});
                     });
    // The second argument is the stream number, which the events report back as 0.
    const int st = tags.ReadAttributes(file, 0);
    if (status)
        *status = st;
    return events;
}

// The index of the first event of that name. Without one it gives -1, which ModifyAttribute
// answers with NoSuchIndex, so a missing attribute fails the test instead of changing another one.
int indexOf(const QList<Event> &events, const QString &name)
{
    for (const Event &e : events)
        if (e.name == name)
            return e.index;
    return -1;
}

// The value of the first event of that name. The marker for a missing one has no quotes around it,
// so it can't be taken for a reported text.
QString valueOf(const QList<Event> &events, const QString &name)
{
    for (const Event &e : events)
        if (e.name == name)
            return e.value;
    return QStringLiteral("<none>");
}

QJsonObject mutagenView(const QString &path) { return media::mutagenView(path); }
QByteArray mp3Audio(const QByteArray &file) { return media::audioPart(file); }

// The same tags in an MP3 file (ID3v2 of that revision) and a WMA file: {mp3, wma}.
QStringList mp3AndWma(const TestDir &dir, const media::Tags &t, int revision = 3)
{
    // The two names are fixed, so a second call on the same directory would replace the files of
    // the first.
    const QString mp3 = dir.file("a.mp3");
    const QString wma = dir.file("a.wma");
    // The MP3 is put together with its tag in memory, while the WMA file is encoded first and
    // tagged afterwards. If one step fails the list is empty, which is why callers assert a size
    // of 2 before they take files[0] and files[1].
    if (!fx::writeFile(mp3, media::mp3(revision, t)) || !media::makeAudio(wma, {"-c:a", "wmav2"}) ||
        !media::tagFiles({{wma, t}}))
        return {};
    return {mp3, wma};
}

// Three pictures with different bytes in two formats, so that a test can check both order and MIME
// type: Red and Blue are JPEG, Green is PNG.
const QByteArray Red = media::picture("JPG", Qt::red, 24);
const QByteArray Green = media::picture("PNG", Qt::green, 24);
const QByteArray Blue = media::picture("JPG", Qt::blue, 24);

} // namespace

// Round trip for each container: set the holder's fields, write, clear, read back, then ask
// ffprobe for the title so that a mistake shared by the library's writer and reader would still
// show.
TEST(TagHolder, ReadsAndWritesTheCommonFieldsOfEveryType)
{
    TestDir dir;
    TagHolder *h = TagHolder::instance();
    QStringList genres;
    // The position in the list is the genre's index. 201 entries are made, empty but for 17 and
    // 25, so a lookup that is off by one finds no name.
    for (int i = 0; i <= 200; ++i)
        genres << (i == 17 ? QStringLiteral("Rock") : i == 25 ? QStringLiteral("Euro -Techno") : QString());
    TagHolder::setGenreList(genres);
    const struct {
        const char *name;
        QStringList codec;
    } files[] = {
        {"a.mp3", {}}, {"b.ogg", {}}, {"c.flac", {}}, {"d.wav", {}}, {"e.m4a", {"-c:a", "aac"}},
        {"f.wma", {"-c:a", "wmav2"}},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString file = dir.file(f.name);
        ASSERT_TRUE(media::makeAudio(file, f.codec));
        // The holder is shared by all files of the loop; clearing it keeps the previous file's
        // values from being written into this one.
        h->Clear();
        h->HolderTitle = "Título";
        h->HolderArtist = "Artist";
        h->HolderAlbum = "Album";
        h->HolderComment = "Note";
        h->HolderYear = 1999;
        h->HolderTrackNumber = 7;
        h->HolderGenreIndex = 25;   // an empty genre text writes the list's name
        ASSERT_TRUE(h->WriteTagFile(file));
        // Without this the comparisons below would pass on the values just set, even if the read
        // filled in nothing.
        h->Clear();
        ASSERT_TRUE(h->ReadTagFile(file));
        EXPECT_EQ(h->HolderTitle, "Título");
        EXPECT_EQ(h->HolderArtist, "Artist");
        EXPECT_EQ(h->HolderAlbum, "Album");
        EXPECT_EQ(h->HolderComment, "Note");
        EXPECT_EQ(h->HolderYear, 1999);
        EXPECT_EQ(h->HolderTrackNumber, 7);
        // No genre text was set. The name was looked up at index 25 for the write, and the read
        // turned it back into 25 by finding the same spelling in the list.
        EXPECT_EQ(h->HolderGenreText, "Euro -Techno");
        EXPECT_EQ(h->HolderGenreIndex, 25);
        // An independent reader sees the same title.
        const QByteArray probe = runTool("ffprobe", {"-v", "error", "-show_entries", "format_tags=title:stream_tags=title",
                                                     "-of", "default=nw=1:nk=1", file});
        EXPECT_TRUE(QString::fromUtf8(probe).contains("Título"));
    }
    // No file, no tag: every field empties; an empty path writes nothing.
    h->HolderTitle = "left over";
    // Values are planted first, so that the failed read is seen to empty them rather than to leave
    // them.
    h->HolderYear = 2000;
    EXPECT_FALSE(h->ReadTagFile(dir.file("none.mp3")));
    EXPECT_TRUE(h->HolderTitle.isEmpty());
    EXPECT_EQ(h->HolderYear, 0);
    // -1 stands for no genre, because 0 is a position in the list.
    EXPECT_EQ(h->HolderGenreIndex, -1);
    EXPECT_FALSE(h->WriteTagFile(QString()));
    // The list is static; emptying it keeps these names out of later tests.
    TagHolder::setGenreList({});
}

// A name that uses all 255 bytes a file name holds still takes a tag: the new file
// written beside it needs a shorter name of its own.
TEST(TagHolder, WritesIntoAFileWhoseNameHasTheFullLength)
{
    TestDir dir;
    // The letter takes two bytes in UTF-8, so the name has 123 * 2 + 9 = 255 bytes, though only
    // 132 characters.
    const QString file = dir.file(QString(123, QChar(0xE9)) + "aaaaa.mp3");
    // Guards the premise: with a file name encoding other than UTF-8 the length would differ and
    // the test would prove nothing.
    ASSERT_EQ(QFile::encodeName(QFileInfo(file).fileName()).size(), 255);
    ASSERT_TRUE(media::makeAudio(file, {}));
    TagHolder *h = TagHolder::instance();
    h->Clear();
    h->HolderTitle = "Long";
    ASSERT_TRUE(h->WriteTagFile(file));
    h->Clear();
    ASSERT_TRUE(h->ReadTagFile(file));
    EXPECT_EQ(h->HolderTitle, "Long");
    // Hidden files are counted too, so a leftover of the write would make this 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Reads the same tags from an MP3 and a WMA file and expects the same attribute names and values
// from both, whatever the container calls them.
TEST(TagAttributes, ReadReportsEveryAttributeInsideTheCall)
{
    TestDir dir;
    media::Tags t;
    t.title = "Song";
    t.artist = "Band";
    t.album = "Record";
    t.track = "7";
    t.lyrics = "la la";
    t.pictures = {Red, Green};
    const QStringList files = mp3AndWma(dir, t, 3);
    ASSERT_EQ(files.size(), 2);
    const QString mp3 = files[0], wma = files[1];

    for (const QString &file : {mp3, wma}) {
        SCOPED_TRACE(file.toStdString());
        int status = -1;
        const QList<Event> events = readAll(file, &status);
        EXPECT_EQ(status, 0);
        for (int i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].stream, 0);
            // Each index is compared with the one before it, and the first with 0: indexes start
            // at 0 or above and never fall. Equal neighbours pass.
            EXPECT_LE(i == 0 ? 0 : events[i - 1].index, events[i].index);
        }
        EXPECT_EQ(valueOf(events, "Title"), "\"Song\"");
        EXPECT_EQ(valueOf(events, "Author"), "\"Band\"");
        EXPECT_EQ(valueOf(events, "WM/AlbumTitle"), "\"Record\"");
        EXPECT_EQ(valueOf(events, "WM/Lyrics"), "\"la la\"");
        int pictures = 0;
        for (const Event &e : events)
            if (e.name == "WM/Picture") {
                ++pictures;
                EXPECT_EQ(e.type, "BINARY");
                // This signal gives only a summary of a picture; the bytes themselves come through
                // ExtractBinaryAttributes.
                EXPECT_TRUE(e.value.startsWith('[') && e.value.endsWith(" bytes]")) << e.value.toStdString();
            }
        EXPECT_EQ(pictures, 2);
    }
    // The WMA track number is a number: it stands before the first comma.
    const QList<Event> events = readAll(wma);
    EXPECT_EQ(valueOf(events, "WM/TrackNumber"), "7, DWORD");

    int status = 0;
    // A missing file reports nothing at all, and the reason is in the returned status.
    EXPECT_TRUE(readAll(dir.file("missing.mp3"), &status).isEmpty());
    EXPECT_EQ(status, int(TagStore::NotFound));
}

// A read on work given up fails rather than answering with what its failed reads
// left (an empty tag), and leaves nothing behind for the reads after it: the next
// read, on another thread, gets every attribute of the file.
TEST(TagStore, AReadOfWorkGivenUpFailsAndIsNotKept)
{
    // For each format: read the file once as the reference, read it again in a cancelled worker,
    // then read it from an ordinary thread and expect the reference again.
    TestDir dir;
    media::Tags t = media::sample();
    t.year = "1999";
    t.track = "4";
    t.pictures = {Red};
    const QString mp3 = dir.file("a.mp3");
    ASSERT_TRUE(fx::writeFile(mp3, media::mp3(3, t)));
    QList<QPair<QString, media::Tags>> tagged;
    QStringList files{mp3};
    // These formats are encoded first and then tagged in one tagFiles call, while the MP3 above is
    // complete as written.
    for (const char *name : {"b.wav", "c.aiff", "d.wma", "e.flac"}) {
        const QString file = dir.file(name);
        ASSERT_TRUE(media::makeAudio(file, QString(name).endsWith("wma") ? QStringList{"-c:a", "wmav2"} : QStringList{}));
        tagged.append({file, t});
        files << file;
    }
    ASSERT_TRUE(media::tagFiles(tagged));

    // Flattens a snapshot into strings so that two reads compare with one ==. A picture goes in as
    // the hash of its bytes, and the basic fields are added at the end, so a difference in either
    // part shows.
    auto texts = [](const std::shared_ptr<const TagSnapshot> &snap) {
        QStringList out;
        for (const TagAttribute &a : snap->attributes)
            out << a.name + '=' + (a.picture ? QString::number(qHash(a.bytes)) : a.text);
        const TagBasics &b = snap->basics();
        out << b.title << b.artist << b.album << QString::number(b.year) << QString::number(b.track);
        return out;
    };
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        // Drops what the store holds, so that the next read has to go to the file.
        TagStore::forget();
        const auto first = TagStore::readWhole(file);
        ASSERT_TRUE(first);
        const QStringList whole = texts(first);
        // Makes sure the reference is not empty; otherwise two empty reads would count as equal
        // further down.
        ASSERT_TRUE(whole.contains("Title=" + t.title)) << whole.join(", ").toStdString();
        TagStore::forget();

        // The work is given up before it reads: each of its reads fails at once.
        std::atomic<bool> started{false}, done{false};
        // The result slot is shared with the worker's function, which holds its own copy of the
        // pointer. The two flags are captured by reference and live in this loop's body, so the
        // worker has to be past them before the iteration ends.
        auto gotten = std::make_shared<std::shared_ptr<const TagSnapshot>>();
        auto worker = platform::Worker::start(
            nullptr,
            [file, gotten, &started, &done](const platform::Worker &self) {
                // Tells the test that the body runs. The loop below then holds it until the cancel
                // arrives, so readWhole starts with the work already given up.
                started = true;
                while (!self.cancelled())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                *gotten = TagStore::readWhole(file);
                // Set after the result is stored. The atomic store makes the result visible to the
                // test thread, which looks at it only once it has seen the flag.
                done = true;
            },
            {});
        // Cancelling only after the body has started makes the order certain: the read below the
        // worker's loop is reached, and reached cancelled.
        ASSERT_TRUE(platform::waitUntil([&started] { return started.load(); }, kHangMs, 1));
        worker->cancel();
        ASSERT_TRUE(platform::waitUntil([&done] { return done.load(); }, kHangMs, 1));
        // A null pointer, not a snapshot without attributes: a caller could not tell the latter
        // from a file that has no tags.
        EXPECT_FALSE(*gotten);

        std::shared_ptr<const TagSnapshot> later;
        // There is no forget() before this read, on purpose: if the failed read had left something
        // in the store, this one could return it. The thread is a plain one with no cancelled
        // worker behind it.
        std::thread([&later, file] { later = TagStore::readWhole(file); }).join();
        ASSERT_TRUE(later);
        EXPECT_EQ(texts(later), whole);
    }
}

// Checks that each picture's file is complete when the handler is called, and that the handler may
// remove it at once without disturbing the pictures that follow.
TEST(TagAttributes, ExtractsEachPictureToAFileTheHandlerMayLoadAndDelete)
{
    TestDir dir;
    media::Tags t;
    t.pictures = {Red, Green, Blue};
    const QStringList files = mp3AndWma(dir, t, 4);
    ASSERT_EQ(files.size(), 2);
    const QString mp3 = files[0], wma = files[1];
    for (const QString &file : {mp3, wma}) {
        SCOPED_TRACE(file.toStdString());
        TagAttributes tags;
        // Filled together, one entry each per signal, so position i in one belongs to position i
        // in the other.
        QList<QByteArray> seen;
        QStringList mimes;
        QObject::connect(&tags, &TagAttributes::ReadBinaryTags,
                         [&](int, int, const QString &name, const QString &bin, const QString &mime, const QString &,
                             int) {
                             EXPECT_EQ(name, "WM/Picture");
                             seen << fx::readFile(bin);
                             mimes << mime;
                             // The handler owns the file from here on; the count at the end of the
                             // test would show a file that came back or was never reported.
                             QFile::remove(bin);
                         });
        EXPECT_EQ(tags.ExtractBinaryAttributes(file, 0, dir.file("tmp_cover_pic")), 0);
        // A WMA file keeps its pictures in two header objects; their order is the file's.
        if (file == wma) {
            // Compared as sets, by sorting both sides, since the order isn't fixed here.
            QList<QByteArray> sorted = seen;
            std::sort(sorted.begin(), sorted.end());
            QList<QByteArray> expected{Red, Green, Blue};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sorted, expected);
            // Finds Green's position among the pictures seen and takes the MIME type at that
            // place. If Green is missing the position is -1 and value() gives an empty string, so
            // the check fails without reading past the list.
            EXPECT_EQ(mimes.value(int(seen.indexOf(Green))), "image/png");
            continue;
        }
        EXPECT_EQ(seen, (QList<QByteArray>{Red, Green, Blue}));
        EXPECT_EQ(mimes, (QStringList{"image/jpeg", "image/png", "image/jpeg"}));
    }
    EXPECT_EQ(QDir(dir.path()).entryList({"tmp_cover_pic*"}, QDir::Files).size(), 0);
}

// Runs adding, changing and deleting on both containers, checks each step with a fresh read, and
// leaves the final word to mutagen.
TEST(TagAttributes, EditsByReportedIndexAndMutagenReadsThemBack)
{
    TestDir dir;
    media::Tags t;
    t.title = "Old";
    t.album = "Record";
    const QStringList files = mp3AndWma(dir, t, 3);
    ASSERT_EQ(files.size(), 2);
    const QString mp3 = files[0], wma = files[1];

    for (const QString &file : {mp3, wma}) {
        SCOPED_TRACE(file.toStdString());
        TagAttributes tags;
        // The files start with a title and an album only, so these two calls add attributes
        // instead of replacing them.
        EXPECT_EQ(tags.SetAttribute(file, 0, "WM/Year", 1, "2004", 0), 0);
        EXPECT_EQ(tags.SetAttribute(file, 0, "Author", 1, "Band", 0), 0);
        // Read again after the additions, because they may have moved the title to another index.
        QList<Event> events = readAll(file);
        EXPECT_EQ(valueOf(events, "WM/Year"), "\"2004\"");
        EXPECT_EQ(tags.ModifyAttribute(file, 0, indexOf(events, "Title"), 1, "New", 0), 0);
        events = readAll(file);
        EXPECT_EQ(valueOf(events, "Title"), "\"New\"");
        // Uses the index from the read just above; one from before the last edit might name
        // another attribute.
        EXPECT_EQ(tags.DeleteAttribute(file, 0, indexOf(events, "WM/AlbumTitle")), 0);
        events = readAll(file);
        EXPECT_EQ(indexOf(events, "WM/AlbumTitle"), -1);
        EXPECT_EQ(valueOf(events, "Author"), "\"Band\"");
        // An index past the list changes nothing.
        EXPECT_EQ(tags.DeleteAttribute(file, 0, 999), int(TagStore::NoSuchIndex));
        EXPECT_EQ(tags.ModifyAttribute(file, 0, -1, 1, "x", 0), int(TagStore::NoSuchIndex));
        // Both refused calls must leave the list as long as it was.
        EXPECT_EQ(readAll(file).size(), events.size());
    }
    // The same edits seen from outside: ID3v2 frame names for the MP3, attribute names for the WMA
    // file.
    const QJsonObject tagsOfMp3 = mutagenView(mp3)["tags"].toObject();
    EXPECT_EQ(tagsOfMp3["TIT2"].toArray().first().toString(), "New");
    EXPECT_EQ(tagsOfMp3["TPE1"].toArray().first().toString(), "Band");
    EXPECT_FALSE(tagsOfMp3.contains("TALB"));
    const QJsonObject tagsOfWma = mutagenView(wma)["tags"].toObject();
    EXPECT_EQ(tagsOfWma["Title"].toArray().first().toString(), "New");
    EXPECT_EQ(tagsOfWma["WM/Year"].toArray().first().toString(), "2004");
    EXPECT_FALSE(tagsOfWma.contains("WM/AlbumTitle"));
}

// Adds a picture and an album to each ID3v2 revision in turn, and checks that neither edit
// converts the tag to another revision, touches the audio or drops what was there.
TEST(TagAttributes, PicturesAreWrittenAsJpegKeepingTheRevisionAndTheAudio)
{
    TestDir dir;
    const QString jpeg = dir.file("TempPic.jpg");
    ASSERT_TRUE(fx::writeFile(jpeg, Blue));
    const QString sha = QString::fromLatin1(fx::sha1(Blue));
    for (int rev : {2, 3, 4}) {
        SCOPED_TRACE(rev);
        media::Tags t;
        t.title = "Song";
        t.pictures = {Red};
        const QString file = dir.file(QStringLiteral("v2%1.mp3").arg(rev));
        ASSERT_TRUE(fx::writeFile(file, media::mp3(rev, t)));
        // Taken before the edits: the tag may grow and move the audio within the file, so only the
        // audio part can be compared, not the whole file.
        const QByteArray audio = mp3Audio(fx::readFile(file));
        TagAttributes tags;
        // The MIME type is given with a backslash and the short ending (image\jpg); the checks
        // below expect it stored as image/jpeg.
        ASSERT_EQ(tags.AddPictureAttribute(file, 0, "WM/Picture", jpeg, "image\\jpg", "Cover Comment.", 0), 0);
        ASSERT_EQ(tags.SetAttribute(file, 0, "WM/AlbumTitle", 1, "Found Album", 0), 0);
        EXPECT_EQ(mp3Audio(fx::readFile(file)), audio);
        const QJsonObject view = mutagenView(file);
        EXPECT_EQ(view["version"].toString(), QStringLiteral("2.%1").arg(rev));
        const QJsonArray pics = view["pictures"].toArray();
        // The picture already there is kept and stays first, so the added one is at position 1.
        ASSERT_EQ(pics.size(), 2);
        const QJsonObject added = pics[1].toObject();
        EXPECT_EQ(added["sha1"].toString(), sha);
        // The added picture has type 0.
        EXPECT_EQ(added["type"].toInt(), 0);
        if (rev > 2)   // ID3v2.2 keeps a three-letter image format instead of a MIME type
            EXPECT_EQ(added["mime"].toString(), "image/jpeg");
        EXPECT_EQ(view["tags"].toObject()["TALB"].toArray().first().toString(), "Found Album");
        EXPECT_EQ(view["tags"].toObject()["TIT2"].toArray().first().toString(), "Song");
        // Our own reader agrees, and the picture can be deleted by its index.
        const QList<Event> events = readAll(file);
        QList<int> pictures;
        for (const Event &e : events)
            if (e.name == "WM/Picture")
                pictures << e.index;
        ASSERT_EQ(pictures.size(), 2);
        // Deletes the first of the two, so that exactly one picture is left.
        EXPECT_EQ(tags.DeleteAttribute(file, 0, pictures[0]), 0);
        EXPECT_EQ(mutagenView(file)["pictures"].toArray().size(), 1);
    }
    // WMA: the attribute "WM/Picture" with the JPEG MIME type.
    const QString wma = dir.file("a.wma");
    ASSERT_TRUE(media::makeAudio(wma, {"-c:a", "wmav2"}));
    TagAttributes tags;
    // The same call as for the MP3, on a file without a picture: one is expected here, not two.
    ASSERT_EQ(tags.AddPictureAttribute(wma, 0, "WM/Picture", jpeg, "image\\jpg", "Cover Comment.", 0), 0);
    const QJsonArray pics = mutagenView(wma)["pictures"].toArray();
    ASSERT_EQ(pics.size(), 1);
    EXPECT_EQ(pics[0].toObject()["mime"].toString(), "image/jpeg");
    EXPECT_EQ(pics[0].toObject()["sha1"].toString(), sha);
}

// Lets a write run out of room halfway and checks that the old file is still complete and alone,
// then tries paths that can't be opened at all.
TEST(TagAttributes, AFailedWriteLeavesTheFileAsItWas)
{
    TestDir dir;
    media::Tags t;
    t.title = "Song";
    const QString file = dir.file("a.mp3");
    ASSERT_TRUE(fx::writeFile(file, media::mp3(3, t, 200)));
    const QByteArray before = fx::readFile(file);
    const QString big = dir.file("big.jpg");
    // Larger than the limit set below leaves room for: with a file of 20,000 bytes the limit is
    // 21,000, while the picture alone takes over 20,000 before any audio.
    ASSERT_TRUE(fx::writeFile(big, Red + QByteArray(before.size(), 'x')));

    // A file size limit makes the write fail for root too.
    const pid_t child = fork();
    // A child process, since a lowered size limit would stay in force for every later test of this
    // process.
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, the
        // write returns an error instead, and that error is what the code has to handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(before.size() + 1000), rlim_t(before.size() + 1000)};
        setrlimit(RLIMIT_FSIZE, &limit);
        TagAttributes tags;
        // _exit rather than return or exit: no destructors run, so the child doesn't remove the
        // directory the parent still needs. The exit code carries the status, of which only the
        // low eight bits arrive.
        _exit(tags.AddPictureAttribute(file, 0, "WM/Picture", big, "image/jpeg", "Cover Comment.", 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child; the exit code would then mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(TagStore::CannotWrite));
    EXPECT_EQ(fx::readFile(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);   // no temporary file left

    // A file that is gone, a path below a regular file, a missing picture.
    TagAttributes tags;
    EXPECT_EQ(tags.SetAttribute(dir.file("gone.mp3"), 0, "Title", 1, "x", 0), int(TagStore::NotFound));
    // The path goes through a regular file as if it were a directory, and counts as not found like
    // a file that is gone.
    EXPECT_EQ(tags.SetAttribute(file + "/x.mp3", 0, "Title", 1, "x", 0), int(TagStore::NotFound));
    // Here the audio file is fine and the picture is missing: the status differs from that of a
    // missing audio file.
    EXPECT_EQ(tags.AddPictureAttribute(file, 0, "WM/Picture", dir.file("none.jpg"), "image/jpeg", "", 0),
              int(TagStore::CannotOpen));
    EXPECT_EQ(fx::readFile(file), before);
}

// Feeds files with false sizes, counts and nesting to all three readers. For most cases the point
// is just that each call returns; only the names in the refused list have a fixed status.
TEST(TagAttributes, DamagedFilesReadWithoutHarm)
{
    TestDir dir;
    media::Tags t;
    t.title = "Song";
    t.pictures = {Red};
    const QByteArray good = media::mp3(3, t);
    QByteArray huge = good;
    huge[6] = huge[7] = huge[8] = huge[9] = char(0x7F);   // tag size far past the end
    // An ASF header whose attribute list claims 65535 entries in 10 bytes.
    auto le = [](quint64 v, int n) {
        // Writes the low n bytes of v, lowest first: le(65535, 2) gives FF FF, and le(34, 8) gives
        // 22 followed by seven zero bytes.
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(char(v >> (8 * i) & 0xFF));
        return b;
    };
    // The object's size counts its 16-byte identifier and the 8 bytes of the size itself, 24 in
    // all, then the 2-byte count and 8 bytes of data: 34. The size is right; just the count is
    // false.
    const QByteArray descriptors = QByteArray::fromHex("40a4d0d207e3d21197f000a0c95ea850") + le(24 + 10, 8) +
                                   le(65535, 2) + QByteArray(8, '\0');
    // The header object has 30 bytes before its first child: identifier 16, size 8, number of
    // children 4, and 2 more. With the 34 from above it declares 64 bytes.
    const QByteArray asf = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c") + le(30 + descriptors.size(), 8) +
                           le(1, 4) + QByteArray("\x01\x02", 2) + descriptors + QByteArray(100, '\0');
    // 60,000 boxes each holding the next: TagLib reads them by recursion.
    QByteArray deep;
    // Box sizes are big-endian; qToBigEndian swaps the number on a little-endian machine and le
    // then writes the swapped bytes in order. The outermost box claims 8 * 60000 = 480,000 bytes,
    // the whole file, the next 8 fewer, and the innermost just its own 8.
    for (int i = 60000; i > 0; --i)
        deep += le(qToBigEndian(quint32(8 * i)), 4) + "moov";
    // A WAV of 200,000 empty chunks: TagLib lists them one by one.
    QByteArray chunks = QByteArray("RIFF") + le(4 + 8 * 200000, 4) + "WAVE";
    // Each chunk is a name and a length of zero, 8 bytes. The RIFF size above counts "WAVE" and
    // all of them: 4 + 1,600,000.
    for (int i = 0; i < 200000; ++i)
        chunks += QByteArray("junk\0\0\0\0", 8);
    // A movie box that runs past the end of the file, its last box too, holding a
    // chunk-offset table that claims four billion entries: TagLib takes the file and, with
    // a changed tag, would rewrite every claimed entry.
    const QByteArray stco = le(qToBigEndian(quint32(20)), 4) + "stco" + QByteArray(4, '\0') +
                            le(qToBigEndian(quint32(0xE06D0ECC)), 4) + QByteArray(4, '\0');
    // The offset table has 20 bytes, so this box has 28. The movie box then claims 8 + 28 + 1008 =
    // 1044 bytes, and its last child 1008, of which just the 8-byte header is written. The file
    // ends after 64 bytes, while the movie box, starting at 20, would end at 1064.
    const QByteArray stbl = le(qToBigEndian(quint32(8 + stco.size())), 4) + "stbl" + stco;
    const QByteArray pastEnd = QByteArray::fromHex("00000014667479704d344120000000004d344120") +
                               le(qToBigEndian(quint32(8 + stbl.size() + 1008)), 4) + "moov" + stbl +
                               le(qToBigEndian(quint32(1008)), 4) + "free";
    // Cases that must be turned down with CannotOpen. The other cases may be read or refused.
    const QList<QByteArray> refused = {"descriptor-count.wma", "nested.m4a", "chunks.wav", "offsets-past-end.m4a"};
    const QList<QPair<const char *, QByteArray>> cases = {
        {"descriptor-count.wma", asf},
        {"nested.m4a", deep},
        {"chunks.wav", chunks},
        {"offsets-past-end.m4a", pastEnd},
        {"truncated.mp3", good.left(good.size() / 3)},
        {"huge.mp3", huge},
        {"empty.mp3", QByteArray()},
        {"noise.wma", QByteArray(5000, '\x5A')},
        {"noise.m4a", QByteArray("\xFF\xFF\xFF\xFFmoov", 8) + QByteArray(100, '\x01')},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString file = dir.file(name);
        ASSERT_TRUE(fx::writeFile(file, bytes));
        int status = 0;
        // The events are ignored: how much of a damaged tag is still reported is left open.
        readAll(file, &status);
        if (refused.contains(name)) {
            EXPECT_EQ(status, int(TagStore::CannotOpen));
        }
        TagAttributes tags;
        // The other two ways into the reader get the same file; their results aren't checked, as
        // returning is enough.
        tags.ExtractBinaryAttributes(file, 0, dir.file("pic"));
        TagHolder::instance()->ReadTagFile(file);
    }
}

namespace {

// A file's modification time in nanoseconds.
qint64 mtimeOf(const QString &path)
{
    // A missing file gives -1, below the time of an aged file, so it can't pass for a newer one.
    // Nanoseconds matter because two writes may fall within the same second.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Puts a file's times a year back, so that a kept time shows.
void ageFile(const QString &path)
{
    // The first entry is the access time, the second the modification time.
    const struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}

QJsonObject mutagenTags(const QString &path) { return mutagenView(path)["tags"].toObject(); }
// The first text of a frame. A frame that is not there gives an empty string, so a test for
// absence uses contains() instead.
QString frameText(const QJsonObject &tags, const char *id) { return tags[id].toArray().first().toString(); }

} // namespace

// The holder marks each field that is assigned or read, and a write takes the marked ones only.
// The test follows the marks through a copy, a write to another file, a write with no marks, one
// with equal values and a failed read.
TEST(TagHolder, WritesOnlyWhatWasSetOrReadSinceTheLastWrite)
{
    TestDir dir;
    TagHolder *h = TagHolder::instance();
    TagHolder::setGenreList({});
    media::Tags source;
    source.title = "Source Song";
    source.artist = "Source Band";
    source.album = "Source Album";
    source.year = "1987";
    source.track = "3";
    source.genre = "Jazz";
    media::Tags own;
    own.title = "Own Song";
    own.artist = "Own Band";
    own.album = "Own Album";
    own.track = "7/12";
    const QString from = dir.file("from.mp3"), copy = dir.file("copy.mp3"), target = dir.file("target.mp3");
    ASSERT_TRUE(fx::writeFile(from, media::mp3(3, source)));
    ASSERT_TRUE(fx::writeFile(copy, media::mp3(4, own)));
    ASSERT_TRUE(fx::writeFile(target, media::mp3(3, own)));

    // Read then write copies the tag: every field read counts as set.
    ASSERT_TRUE(h->ReadTagFile(from));
    ASSERT_TRUE(h->WriteTagFile(copy));
    QJsonObject tags = mutagenTags(copy);
    EXPECT_EQ(frameText(tags, "TIT2"), "Source Song");
    EXPECT_EQ(frameText(tags, "TPE1"), "Source Band");
    EXPECT_EQ(frameText(tags, "TALB"), "Source Album");
    EXPECT_EQ(frameText(tags, "TCON"), "Jazz");
    EXPECT_EQ(frameText(tags, "TRCK"), "3");
    // The source's tag has revision 2.3; the fields are copied, but the target keeps its own
    // revision.
    EXPECT_EQ(mutagenView(copy)["version"].toString(), "2.4");

    // After another file's read, a caller that writes only its own field starts
    // with an empty write; the file keeps everything else.
    ASSERT_TRUE(h->ReadTagFile(from));
    // Returns false since there is no file, yet it has an effect: the marks the read set are
    // dropped. Without it the next write would put the source's title, album and genre into the
    // target.
    EXPECT_FALSE(h->WriteTagFile(QString()));
    EXPECT_FALSE(h->anyMarked());
    h->HolderTrackNumber = 9;
    ASSERT_TRUE(h->WriteTagFile(target));
    tags = mutagenTags(target);
    EXPECT_EQ(frameText(tags, "TIT2"), "Own Song");
    EXPECT_EQ(frameText(tags, "TALB"), "Own Album");
    EXPECT_EQ(frameText(tags, "TRCK"), "9");
    // The target never had a genre or a year, and the source has both: finding either here would
    // mean a mark survived the empty write.
    EXPECT_FALSE(tags.contains("TCON"));
    EXPECT_FALSE(tags.contains("TDRC"));

    // A write clears the marks: the next one has nothing to write.
    ageFile(target);
    QByteArray before = fx::readFile(target);
    // Success without a change: having nothing to write is not a failure.
    EXPECT_TRUE(h->WriteTagFile(target));
    EXPECT_EQ(fx::readFile(target), before);

    // A value the file holds already leaves bytes and times alone: "7/12" stays
    // when the track written is 7.
    ASSERT_TRUE(fx::writeFile(target, media::mp3(3, own)));
    // The file was just rewritten by the test, so its time is put back again; otherwise a needless
    // write could go unseen.
    ageFile(target);
    before = fx::readFile(target);
    const qint64 stamp = mtimeOf(target);
    // These two fields are marked by the assignment, although their values are the ones in the
    // file; the write has to compare before it touches the file.
    h->HolderTrackNumber = 7;
    h->HolderTitle = "Own Song";
    EXPECT_TRUE(h->WriteTagFile(target));
    EXPECT_EQ(fx::readFile(target), before);
    EXPECT_EQ(mtimeOf(target), stamp);

    // A real change takes the time of the edit, so that copies and libraries see it.
    h->HolderComment = "new note";
    EXPECT_TRUE(h->WriteTagFile(target));
    EXPECT_NE(fx::readFile(target), before);
    EXPECT_GT(mtimeOf(target), stamp);
    // The track of 7 was marked for the previous write, not for this one, and the total after the
    // slash is still there.
    EXPECT_EQ(frameText(mutagenTags(target), "TRCK"), "7/12");

    // A read that fails marks nothing.
    EXPECT_FALSE(h->ReadTagFile(dir.file("none.mp3")));
    // Otherwise the next write would store the empty fields the failed read left behind.
    EXPECT_FALSE(h->anyMarked());
    h->Clear();
}

// Each kind of refusal has its own status, and reading, extracting, setting and deleting agree on
// it for the same path.
TEST(TagAttributes, StatusesNameTheFailureAndLeaveTheFileAlone)
{
    TestDir dir;
    media::Tags t;
    t.title = "Song";
    const QString file = dir.file("a.mp3");
    ASSERT_TRUE(fx::writeFile(file, media::mp3(3, t)));
    const QString folder = dir.file("folder.mp3");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString fifo = dir.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = dir.file("a.txt");
    ASSERT_TRUE(fx::writeFile(text, "words"));
    const QString garbage = dir.file("garbage.mp3");
    ASSERT_TRUE(fx::writeFile(garbage, QByteArray(3000, '\x11')));

    // The paths are checked before the contents: the folder and the pipe end in .mp3 too, so their
    // names don't give them away.
    const struct {
        QString path;
        int status;
    } cases[] = {
        {dir.file("gone.mp3"), TagStore::NotFound},
        {file + "/below.mp3", TagStore::NotFound},
        {folder, TagStore::NotAFile},
        {fifo, TagStore::NotAFile},   // never opened: a pipe would block the reader
        {text, TagStore::Unsupported},
    };
    TagAttributes tags;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(tags.ReadAttributes(c.path, 0), c.status);
        EXPECT_EQ(tags.ExtractBinaryAttributes(c.path, 0, dir.file("pic")), c.status);
        EXPECT_EQ(tags.SetAttribute(c.path, 0, "Title", 1, "x", 0), c.status);
        EXPECT_EQ(tags.DeleteAttribute(c.path, 0, 0), c.status);
        // Each status used here has a text that can be shown to a user.
        EXPECT_FALSE(TagStore::statusText(c.status).isEmpty());
    }
    // Bytes named MP3 with neither a tag nor audio: refused, saying so.
    EXPECT_EQ(tags.SetAttribute(garbage, 0, "Title", 1, "x", 0), int(TagStore::NoAudio));
    EXPECT_EQ(TagStore::statusText(TagStore::NoAudio), "it holds no ID3v2 tag and no MPEG audio");
    EXPECT_EQ(fx::readFile(garbage), QByteArray(3000, '\x11'));

    // Read-only: for root too, the call runs as another user.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The other user needs to list and enter the directory to reach the file at all. The owner
    // keeps the right to write here, so for a run without root the ReadOnly status comes from the
    // file's permissions, not from the directory's.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QByteArray before = fx::readFile(file);
    const pid_t child = fork();
    if (child == 0) {
        // Root may write to a read-only file, so the child gives up root first. The group goes
        // before the user: after setuid the process may no longer change its group. Exit code 100
        // tells a failed switch from a failed call.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(100);
        TagAttributes other;
        _exit(other.SetAttribute(file, 0, "Title", 1, "x", 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(TagStore::ReadOnly));
    // The parent checks the bytes, as the child's user might fail to write for more than one
    // reason.
    EXPECT_EQ(fx::readFile(file), before);
}

// Names, permissions and the kind of the extracted files, checked inside the handler, while the
// files are sure to be there.
TEST(TagAttributes, ExtractedPicturesAreNewPrivateFilesNamedByCounter)
{
    TestDir dir;
    media::Tags t;
    t.pictures = {Red, Green};
    const QString file = dir.file("a.mp3");
    ASSERT_TRUE(fx::writeFile(file, media::mp3(3, t)));
    // A planted link where a picture goes is replaced, never written through.
    const QString victim = dir.file("victim.txt");
    ASSERT_TRUE(fx::writeFile(victim, "keep"));
    // The link takes the very name the first picture will get. Opening that name for writing in
    // the usual way would follow the link and overwrite victim.txt.
    ASSERT_TRUE(QFile::link(victim, dir.file("pic1.jpg")));
    TagAttributes tags;
    QStringList names;
    QObject::connect(&tags, &TagAttributes::ReadBinaryTags,
                     [&](int, int, const QString &, const QString &bin, const QString &, const QString &, int) {
                         names << QFileInfo(bin).fileName();
                         struct stat st;
                         // lstat looks at the entry itself; stat would follow a link and report
                         // the mode of its target. The ASSERT leaves the handler only, not the
                         // test.
                         ASSERT_EQ(::lstat(QFile::encodeName(bin).constData(), &st), 0);
                         // 07777 cuts off the file type and keeps the permission bits: reading and
                         // writing for the owner, nothing for others.
                         EXPECT_EQ(st.st_mode & 07777, 0600u);
                         EXPECT_FALSE(QFileInfo(bin).isSymLink());
                     });
    EXPECT_EQ(tags.ExtractBinaryAttributes(file, 0, dir.file("pic")), 0);
    // The counter starts at 1 and follows the file's order; the ending comes from each picture's
    // format.
    EXPECT_EQ(names, (QStringList{"pic1.jpg", "pic2.png"}));
    EXPECT_EQ(fx::readFile(victim), "keep");
    EXPECT_EQ(fx::readFile(dir.file("pic1.jpg")), Red);
}

// Runs one sequence of calls on two equal files, one written at each call and one held by a
// TagBatch. The reads in between and the final tags must match. Then come a batch that is dropped,
// one without changes, and one whose file is altered from outside.
TEST(TagBatch, HoldsTheCallsInMemoryAsIfEachHadBeenWritten)
{
    TestDir dir;
    media::Tags t;
    t.title = "Song";
    t.album = "Record";
    t.track = "4";
    t.pictures = {Red, Green};
    const QString jpeg = dir.file("TemPic01.jpg");
    ASSERT_TRUE(fx::writeFile(jpeg, Blue));

    for (const QString &type : {QStringLiteral("mp3"), QStringLiteral("wma"), QStringLiteral("wav"), QStringLiteral("aiff")}) {
        SCOPED_TRACE(type.toStdString());
        const QString plain = dir.file("plain." + type), batched = dir.file("batched." + type);
        if (type == "mp3") {
            ASSERT_TRUE(fx::writeFile(plain, media::mp3(3, t)));
        } else {
            ASSERT_TRUE(media::makeAudio(plain, {"-c:a", type == "wma" ? "wmav2" : type == "wav" ? "pcm_s16le" : "pcm_s16be"}));
            ASSERT_TRUE(media::tagFiles({{plain, t}}));
        }
        ASSERT_TRUE(QFile::copy(plain, batched));
        // With the time put back, the time the commit leaves can be told from the one before it.
        ageFile(batched);
        const QByteArray original = fx::readFile(batched);
        const qint64 stamp = mtimeOf(batched);

        // The same calls, one file batched: every read in between sees the same.
        auto run = [&](const QString &file) {
            // One list of events per step, six in all, so that a difference points to the call
            // after which it first appeared.
            QList<QList<Event>> reads;
            TagAttributes tags;
            reads << readAll(file);
            // Removes the first of two pictures, using the index of the latest read; the call
            // after it adds a new one to the picture that is left.
            tags.DeleteAttribute(file, 0, indexOf(reads.last(), "WM/Picture"));
            reads << readAll(file);
            tags.AddPictureAttribute(file, 0, "WM/Picture", jpeg, "image\\jpg", "Cover Comment.", 0);
            reads << readAll(file);
            tags.SetAttribute(file, 0, "WM/Year", 1, "2001", 0);
            reads << readAll(file);
            // An empty value is part of the sequence: whatever it does to a file on disk, it has
            // to do in the batch as well.
            tags.ModifyAttribute(file, 0, indexOf(reads.last(), "WM/AlbumTitle"), 1, "", 0);
            reads << readAll(file);
            TagHolder *h = TagHolder::instance();
            // Drops marks left by the previous run, so that only the track number is written.
            h->WriteTagFile(QString());
            h->HolderTrackNumber = 11;
            h->WriteTagFile(file);
            reads << readAll(file);
            return reads;
        };
        // The file without a batch goes first and sets what the batched one has to match.
        const auto expected = run(plain);
        QList<QList<Event>> got;
        readAll(batched);   // the batch starts from the tag this read parsed
        {
            // The calls in run() know nothing of the batch: from here to the end of the block,
            // those on this path are kept in memory because the object exists.
            TagBatch batch(batched);
            got = run(batched);
            EXPECT_TRUE(batch.changed());
            EXPECT_EQ(fx::readFile(batched), original);   // nothing on disk yet
            EXPECT_EQ(batch.commit(), 0);
        }
        // Asserted before the loops, since they use one list's positions to reach into the other.
        ASSERT_EQ(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(got[i].size(), expected[i].size());
            for (int k = 0; k < got[i].size(); ++k) {
                EXPECT_EQ(got[i][k].index, expected[i][k].index);
                EXPECT_EQ(got[i][k].name, expected[i][k].name);
                EXPECT_EQ(got[i][k].value, expected[i][k].value);
            }
        }
        // Compared as mutagen sees them rather than byte by byte: one write and several may lay
        // out the same tag differently.
        EXPECT_EQ(mutagenView(batched), mutagenView(plain));
        EXPECT_GT(mtimeOf(batched), stamp);

        // Abandoned, or with nothing changed, the file stays as it was.
        const QByteArray written = fx::readFile(batched);
        {
            // No commit here: when the batch goes out of scope, the title set in it is dropped.
            TagBatch batch(batched);
            TagAttributes().SetAttribute(batched, 0, "Title", 1, "Dropped", 0);
        }
        {
            TagBatch batch(batched);
            readAll(batched);
            // A read alone doesn't count as a change, and the commit that follows succeeds without
            // writing. The comparison after this block covers both batches.
            EXPECT_FALSE(batch.changed());
            EXPECT_EQ(batch.commit(), 0);
        }
        EXPECT_EQ(fx::readFile(batched), written);

        // A file another program changes meanwhile is not overwritten.
        {
            TagBatch batch(batched);
            TagAttributes().SetAttribute(batched, 0, "Title", 1, "Mine", 0);
            // The other program's version differs in length as well as in content. The commit
            // answers Changed and gives up its own title rather than the foreign bytes.
            QByteArray theirs = written;
            theirs.append("tail");
            ASSERT_TRUE(fx::writeFile(batched, theirs));
            EXPECT_EQ(batch.commit(), int(TagStore::Changed));
            EXPECT_EQ(fx::readFile(batched), theirs);
        }
    }
}

// Queues four edits in a group, checks that nothing shows in the directory yet, then reads one
// file and expects all four to be in place.
TEST(TagWriteGroup, NewFilesWaitTogetherAndAPlantedLinkIsNeverPutInPlace)
{
    TestDir dir;
    media::Tags t;
    t.title = "Old";
    QStringList files;
    QList<QByteArray> was;
    for (int i = 0; i < 4; ++i) {
        files << dir.file(QStringLiteral("g%1.mp3").arg(i));
        ASSERT_TRUE(fx::writeFile(files.last(), media::mp3(3, t)));
        was << fx::readFile(files.last());
    }
    const QString victim = dir.file("victim.txt");
    ASSERT_TRUE(fx::writeFile(victim, "not yours"));
    const QString longTitle(300, QLatin1Char('x'));   // far past the tag's room
    // Lists names that start with a dot. The System flag adds entries that are not regular files,
    // so that odd leftovers are listed too.
    auto hidden = [&] { return QDir(dir.path()).entryList(QStringList{".*"}, QDir::Files | QDir::Hidden | QDir::System); };

    TagWriteGroup group;
    for (int i = 0; i < 4; ++i) {
        group.setLabel(QString::number(i));
        // The call reports success while the new file still waits; a later failure would come out
        // through takeFailures().
        ASSERT_EQ(TagAttributes().SetAttribute(files[i], 0, "Title", 1, longTitle, 0), 0);
    }
    // Written by the group's threads into new files that have no name yet: nothing
    // in place, nothing beside, so nothing another program could plant a link at.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fx::readFile(files[i]), was[i]);
    EXPECT_EQ(hidden(), QStringList());
    // A link planted at a name such a file could take is left as it is.
    const QString planted = dir.file(".g2.mp3.part-AAAAAA.mp3");
    // Names a temporary file for g2.mp3 might have, and points to a file that must not be written.
    ASSERT_TRUE(QFile::link(victim, planted));

    // A read of a waiting file sees it as written: the group goes in place first.
    const auto read = TagStore::read(files[0]);
    ASSERT_TRUE(read);
    // The new title, although the test never asked the group to finish: the read did that itself.
    EXPECT_EQ(read->basics().title, longTitle);
    EXPECT_TRUE(group.takeFailures().isEmpty());
    // Only files[0] was read, yet the other three must be in place too, since the group goes in as
    // a whole.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mutagenTags(files[i])["TIT2"].toArray(), QJsonArray{longTitle});
    }
    EXPECT_EQ(fx::readFile(victim), "not yours");
    // The planted link is the one hidden entry left: the group neither removed it nor left a file
    // of its own.
    EXPECT_EQ(hidden(), QStringList({".g2.mp3.part-AAAAAA.mp3"}));
    EXPECT_EQ(QFileInfo(planted).symLinkTarget(), victim);
}

// What a write gives a field after each way of setting it: a read's values as
// they are, a text as typed. A text given after a read never takes the read's
// values along, even where it reads the same (the next file's one value
// "Love; Hate" after a file's two values "Love" and "Hate").
TEST(TagHolder, ATextGivenAfterAReadIsTypedAndABoxThatShowedTheReadKeepsIt)
{
    using Field = TagBasics::Field;
    // The same characters on screen, but two values in one list and one in the other. The cases
    // show that a typed title stays one value, while a typed artist is split at "; ", so "Love;
    // Hate" becomes Love and Hate.
    const QStringList two{"Love", "Hate"}, one{"Love; Hate"};
    const struct {
        const char *name;
        Field field;
        std::function<void(HolderText &)> set;
        QStringList written;
    } cases[] = {
        {"read values", Field::Title, [&](HolderText &t) { t.setValues(two); }, two},
        {"text after a read", Field::Title, [&](HolderText &t) { t.setValues(two); t = QStringLiteral("Love; Hate"); }, one},
        {"artist text after a read", Field::Artist,
         [&](HolderText &t) { t.setValues(one); t = QStringLiteral("Love; Hate"); }, two},
        {"cleared, then the text", Field::Title,
         [&](HolderText &t) { t.setValues(two); t.clear(); t += QStringLiteral("Love; Hate"); }, one},
        {"box as shown", Field::Artist, [&](HolderText &t) { t.setValues(one); t.setShown("Love; Hate"); }, one},
        {"box changed", Field::Artist, [&](HolderText &t) { t.setValues(one); t.setShown("Love; Art"); },
         QStringList{"Love", "Art"}},
        {"box over a typed text", Field::Artist, [&](HolderText &t) { t = QStringLiteral("Love; Hate"); t.setShown("Love; Hate"); }, two},
        {"copy of a read", Field::Title, [&](HolderText &t) { HolderText read; read.setValues(two); t = read; }, two},
    };
    TagHolder *h = TagHolder::instance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the values and marks of the previous case.
        h->Clear();
        // Picks the holder's own member, so that the marking is tested along with the text; the
        // table uses the title and the artist only.
        c.set(c.field == Field::Title ? h->HolderTitle : h->HolderArtist);
        // Hands over the marked fields as a write would use them, so no file is needed to see the
        // values.
        const TagBasics b = h->takeMarked();
        EXPECT_EQ(b.values(c.field), c.written);
    }
    h->Clear();
}
