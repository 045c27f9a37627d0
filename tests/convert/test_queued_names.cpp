// A batch whose output name is held by a file one of its rows reads: the source
// of a later row, of an earlier one, of the row itself, or a link to one. The
// user's files stay byte for byte (sha1), each row's output is a whole file of
// its own source (ffprobe), under a free name that the closing message gives.
#include "CarryFixture.h"
#include "tags/TagFixtures.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>

#include <unistd.h>

using namespace batchtest;

namespace {

// Every file under the folder (links as links) and its sha1.
QMap<QString, QByteArray> hashes(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        out[rel] = QFileInfo(path).isSymLink() ? "link to " + QFileInfo(path).symLinkTarget().toUtf8()
                                               : QCryptographicHash::hash(fx::readFile(path), QCryptographicHash::Sha1);
    }
    return out;
}

// "codec seconds" of a file as ffprobe reads it, the seconds to a tenth.
QString probe(const QString &path)
{
    const QString s = QString::fromUtf8(runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                            "stream=codec_name:format=duration", "-of",
                                                            "default=nw=1:nk=1", path}))
                          .simplified();
    const QStringList parts = s.split(' ');
    return parts.size() == 2 ? parts[0] + ' ' + QString::number(parts[1].toDouble(), 'f', 1) : "unreadable " + s;
}

enum class Dest { Chosen, Same, Mirror };
enum class Link { None, Symbolic, Hard };

struct Case {
    const char *name;
    Dest dest;
    QStringList rows;             // paths under the case's folder; "out" is the chosen or mirror folder
    QStringList userFiles;        // made before the batch (song.flac 0.5 s, *.mp3 the user's tagged 2.1 s MP3)
    Link link;                    // made before the batch: linkName to linkTarget
    const char *linkName, *linkTarget;
    QMap<QString, QString> outputs;   // what the batch writes: path and "codec seconds"
    QStringList lines;                // the closing message after its first line (%1: the case's folder)
    int failed;
};

const QString kFlac = "mp3 0.5", kMp3 = "mp3 2.1";

// The closing message's line of a row whose output took a free name, in place of
// song.mp3 (paths under the case's folder, "%1").
QString renamed(const QString &source, const QString &output)
{
    const QString from = "%1/" + platform::folderOf(source), to = "%1/" + platform::folderOf(output);
    return platform::displayName(source) + " in " + from + " was saved as " + platform::displayName(output) +
           (to == from ? "" : " in " + to) + ": song.mp3 is a queued file and stays as it is";
}

const Case kCases[] = {
    {"later row's source, same folder", Dest::Same, {"a/song.flac", "a/song.mp3"}, {"a/song.flac", "a/song.mp3"},
     Link::None, "", "",
     {{"a/song (2).mp3", kFlac}, {"a/song (3).mp3", kMp3}},
     {renamed("a/song.flac", "a/song (2).mp3"),
      renamed("a/song.mp3", "a/song (3).mp3")},
     0},
    {"earlier row's source, same folder", Dest::Same, {"a/song.mp3", "a/song.flac"}, {"a/song.flac", "a/song.mp3"},
     Link::None, "", "",
     {{"a/song (2).mp3", kMp3}, {"a/song (3).mp3", kFlac}},
     {renamed("a/song.mp3", "a/song (2).mp3"),
      renamed("a/song.flac", "a/song (3).mp3")},
     0},
    {"queued file in the chosen folder", Dest::Chosen, {"a/song.flac", "out/song.mp3"}, {"a/song.flac", "out/song.mp3"},
     Link::None, "", "",
     {{"out/song (2).mp3", kFlac}, {"out/song (3).mp3", kMp3}},
     {renamed("a/song.flac", "out/song (2).mp3"),
      renamed("out/song.mp3", "out/song (3).mp3")},
     0},
    {"two rows of one source", Dest::Same, {"a/song.mp3", "a/song.mp3"}, {"a/song.mp3"}, Link::None, "", "",
     {{"a/song (2).mp3", kMp3}, {"a/song (3).mp3", kMp3}},
     {renamed("a/song.mp3", "a/song (2).mp3"),
      renamed("a/song.mp3", "a/song (3).mp3")},
     0},
    {"a source linked to the output", Dest::Chosen, {"a/song.flac", "b/link.mp3"}, {"a/song.flac", "out/song.mp3"},
     Link::Symbolic, "b/link.mp3", "out/song.mp3",
     {{"out/song (2).mp3", kFlac}, {"out/link.mp3", kMp3}},
     {renamed("a/song.flac", "out/song (2).mp3")},
     0},
    {"a source hard-linked to the output", Dest::Chosen, {"a/song.flac", "b/link.mp3"}, {"a/song.flac", "out/song.mp3"},
     Link::Hard, "b/link.mp3", "out/song.mp3",
     {{"out/song (2).mp3", kFlac}, {"out/link.mp3", kMp3}},
     {renamed("a/song.flac", "out/song (2).mp3")},
     0},
    {"a queued source that is not there", Dest::Chosen, {"a/song.flac", "out/song.mp3"}, {"a/song.flac"}, Link::None,
     "", "",
     {{"out/song (2).mp3", kFlac}},
     {"Invalid input file name: %1/out/song.mp3: not found",
      renamed("a/song.flac", "out/song (2).mp3")},
     1},
    {"mirror folders", Dest::Mirror, {"a/song.flac", "out/a/song.mp3"}, {"a/song.flac", "out/a/song.mp3"}, Link::None,
     "", "",
     {{"out/a/song (2).mp3", kFlac}, {"out/a/song (3).mp3", kMp3}},
     {renamed("a/song.flac", "out/a/song (2).mp3"),
      renamed("out/a/song.mp3", "out/a/song (3).mp3")},
     0},
};

} // namespace

class QueuedNames : public CarryBatch {};

TEST_F(QueuedNames, AnOutputNeverReplacesAFileTheBatchReads)
{
    media::Tags tags = media::sample();
    tags.lyrics = "Row, row";
    tags.pictures = {media::picture("JPG", Qt::red)};
    const QByteArray userMp3 = media::mp3(3, tags, 80);
    const QString flac = dir.file("song.flac");
    ASSERT_TRUE(media::makeAudio(flac, {}, 0.5));
    G.flgContinueOnError = 1;

    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.file(QString(c.name).replace(' ', '_'));
        auto at = [&](const QString &rel) { return platform::joinPath(root, rel); };
        for (const QString &f : c.userFiles) {
            QDir().mkpath(platform::folderOf(at(f)));
            ASSERT_TRUE(f.endsWith(".flac") ? QFile::copy(flac, at(f)) : fx::writeFile(at(f), userMp3));
        }
        QDir().mkpath(at("out"));
        if (c.link != Link::None) {
            QDir().mkpath(platform::folderOf(at(c.linkName)));
            const QByteArray name = QFile::encodeName(at(c.linkName)), target = QFile::encodeName(at(c.linkTarget));
            ASSERT_EQ(c.link == Link::Symbolic ? ::symlink(target.constData(), name.constData())
                                               : ::link(target.constData(), name.constData()),
                      0);
        }
        const QMap<QString, QByteArray> before = hashes(root);

        QStringList rows;
        for (const QString &r : c.rows)
            rows << at(r);
        host.setRows(rows);
        host.selected = 0;
        host.format = fmt::MP3;
        G.flgSameFolder = c.dest == Dest::Same;
        G.flgMirror = c.dest == Dest::Mirror;
        host.mirrorRoot = at("out");
        G.OutputFolder = G.SavedOutputFolder = at("out");
        // The panel's read of each row puts the output folder where the row's source is.
        host.onUpdate = [this] {
            if (G.flgSameFolder == 1)
                G.OutputFolder = platform::folderOf(host.fullPath(host.selected));
            return BatchHost::AsideRead();
        };
        answers.boxes.clear();
        batch->btnStart_Click();

        // The user's files are as they were, the outputs are whole files of their own rows.
        QMap<QString, QByteArray> after = hashes(root);
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(after.take(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(QStringList(after.keys()), QStringList(c.outputs.keys()));
        for (auto it = c.outputs.begin(); it != c.outputs.end(); ++it)
            EXPECT_EQ(probe(at(it.key())), it.value()) << it.key().toStdString();

        ASSERT_EQ(answers.boxes.size(), 1) << answers.boxes.join("\n").toStdString();
        QStringList lines = answers.boxes[0].split('\n');
        const QString first = lines.takeFirst();
        EXPECT_TRUE(first.startsWith(c.failed ? "Wavelorn|Conversion finished, 1 file converted, 1 failed"
                                              : "Wavelorn|Conversion complete"))
            << first.toStdString();
        QStringList expected;
        for (const QString &l : c.lines)
            expected << QString(l).replace("%1", root);
        EXPECT_EQ(lines, expected);
    }
}
