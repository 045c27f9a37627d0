// ID3v2 tags laid out as other programs leave them, each given to every writer of the
// program: the tag editor's Update File and Update All, the advanced tag editor's Update
// File and Delete Tags, the lyrics editor and the carry-over into a conversion. Where a
// tag's frames can be followed to its end or its padding, mutagen reads every frame as
// it read it before but the one the user changed (a conversion's output carries them);
// where they cannot, or where the tag says it runs past the end of the file, each writer
// refuses, saying the true reason, and the file stays byte for byte as it was.
#include "convert/CarryFixture.h"

#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "common/Deadlines.h"
#include "platform/Wait.h"
#include "tagattributes/TagStore.h"
#include "tageditor/frmID3.h"
#include "queue/FolderList.h"
#include "tageditor/frmUpdateAll.h"
#include "tags/OtherWriters.h"
#include "tags/TagFixtures.h"
#include "trackinfo/frmLyrics.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>

using namespace batchtest;

namespace {

const QString NewAlbum = QStringLiteral("New Album");
const QString NewLyrics = QStringLiteral("New lyrics");

QByteArray withPlainSize(QByteArray frame)
{
    frame.replace(4, 4, fx::be32(quint32(frame.size() - 10)));
    return frame;
}

QByteArray withSyncsafeSize(QByteArray frame)
{
    frame.replace(4, 4, fx::syncsafe(quint32(frame.size() - 10)));
    return frame;
}

// A 00 after every FF, as unsynchronisation leaves the bytes.
QByteArray unsynchronised(const QByteArray &bytes)
{
    QByteArray out;
    for (char c : bytes) {
        out += c;
        if (uchar(c) == 0xFF)
            out += '\0';
    }
    return out;
}

QByteArray joined(const QList<QByteArray> &frames, QByteArray (*each)(QByteArray) = nullptr)
{
    QByteArray out;
    for (const QByteArray &f : frames)
        out += each ? each(f) : f;
    return out;
}

// The frames every shape holds, in the order an encoder that writes plain sizes puts
// them: a cover (larger than 127 bytes: its size reads otherwise as syncsafe) and a
// comment of 300 characters among the texts, and an artist URL.
QList<QByteArray> framesOf(int v, const QByteArray &jpeg)
{
    const QByteArray nul(1, '\0');
    return {fx::text(v, "TIT2", "Shape Title"),
            fx::text(v, "TPE1", "Shape Artist"),
            fx::frame(v, "APIC", nul + "image/jpeg" + nul + '\x03' + nul + jpeg),
            fx::frame(v, "COMM", nul + "eng" + nul + QByteArray(300, 'c')),
            fx::text(v, "TALB", "Old Album"),
            fx::text(v, "TRCK", "3/9"),
            fx::text(v, v == 4 ? "TDRC" : "TYER", "2004"),
            fx::text(v, "TCON", "Jazz"),
            fx::frame(v, "WOAR", "http://example.com/artist")};
}

// A cover whose frame's plain size bytes are all below 128, as a syncsafe size can
// be: read so, it is shorter than it is and ends inside the picture, which TagLib, on
// its own, takes for the frame's end where no frame follows the picture.
QByteArray cover()
{
    for (int side = 48;; ++side) {
        const QByteArray jpeg = media::picture("JPG", QColor(30, 90, 160), side, 32);
        if (!(quint32(14 + jpeg.size()) & 0x8080))
            return jpeg;
    }
}

struct Shape {
    const char *name;
    QByteArray file;
    // Empty: every writer writes it. Else the reason each gives, the file left as it was.
    QString refusal;
    // The same frames in a tag mutagen reads whole, where it does not read this one so.
    QByteArray twin;
    bool converts = true;   // it holds audio to convert
    bool bytesKept = false; // every frame an edit leaves keeps its bytes (none is resized)
};

QList<Shape> shapes(const QByteArray &jpeg, const QByteArray &audio)
{
    const QList<QByteArray> v3 = framesOf(3, jpeg), v4 = framesOf(4, jpeg);
    QList<Shape> out;
    out.append({"2.4, plain frame sizes, padding", fx::tag(4, joined(v4, withPlainSize), 300) + audio});
    {
        // The cover last: right at the tag's end, with nothing after the tag, and
        // before the padding (where a reading frame by frame finds no next frame).
        QList<QByteArray> f = v4;
        f.move(2, f.size() - 1);
        out.append({"2.4, plain frame sizes, the tag alone without padding", fx::tag(4, joined(f, withPlainSize)), {}, {},
                    false});
        out.append({"2.4, plain frame sizes, the cover last before the padding",
                    fx::tag(4, joined(f, withPlainSize), 200) + audio});
    }
    {
        // The cover's size plain, the comment's syncsafe: read as plain, the comment
        // would take the frames after it into its own and end in the padding.
        QList<QByteArray> f = v4;
        f[2] = withPlainSize(f[2]);
        out.append({"2.4, plain and syncsafe frame sizes mixed", fx::tag(4, joined(f), 300) + audio, {},
                    fx::tag(4, joined(v4), 300) + audio});
    }
    out.append({"2.4, extended header, plain frame sizes",
                fx::tag(4, fx::syncsafe(6) + fx::bytes({1, 0}) + joined(v4, withPlainSize), 100, 0x40) + audio});
    out.append({"2.3, extended header", fx::tag(3, fx::be32(6) + QByteArray(6, '\0') + joined(v3), 100, 0x40) + audio});
    out.append({"2.3, unsynchronised", fx::tag(3, unsynchronised(joined(v3)), 100, 0x80) + audio});
    {
        QList<QByteArray> f;
        for (const QByteArray &frame : v4)
            f << fx::frame(4, frame.left(4), unsynchronised(frame.mid(10)), 0, 0x02);
        out.append({"2.4, unsynchronised", fx::tag(4, joined(f), 100, 0x80) + audio});
    }
    {
        // Read as 2.3 (plain), the cover's size runs into the private frame after the
        // comment, on bytes that are no frame.
        QList<QByteArray> f = v3;
        f.insert(4, fx::frame(3, "PRIV", QByteArray("owner", 6) + QByteArray(4000, 'p')));
        out.append({"2.3 written with syncsafe frame sizes", fx::tag(3, joined(f, withSyncsafeSize), 100) + audio,
                    TagStore::statusText(TagStore::FramesUnwalked)});
    }
    {
        QByteArray past = fx::tag(4, joined(v4), 100) + audio;
        past.replace(6, 4, fx::syncsafe(quint32(past.size() + 5000)));
        out.append({"2.4, its stated size past the file's end", past, TagStore::statusText(TagStore::TagPastEnd)});
    }
    out.append({"2.5, a revision no reader knows", fx::tag(5, joined(v4), 100) + audio,
                TagStore::statusText(TagStore::CannotOpen)});
    {
        // The last frame claims 64 bytes more than the tag holds; no padding.
        QByteArray priv = fx::frame(3, "PRIV", QByteArray("owner", 6) + QByteArray(200, 'q'));
        priv.replace(4, 4, fx::be32(quint32(priv.size() - 10 + 64)));
        out.append({"2.3, its last frame runs past the tag", fx::tag(3, joined(v3) + priv) + audio});
    }
    {
        // A compressed subtitle (its data length given), an encryption method and a
        // frame encrypted with it: kept as they are.
        const QByteArray subtitle = QByteArray(1, '\0') + QByteArray("A compressed subtitle ").repeated(20);
        const QByteArray zlib = qCompress(subtitle).mid(4);
        QList<QByteArray> f = v4;
        f << fx::frame(4, "TIT3", fx::syncsafe(quint32(subtitle.size())) + zlib, 0, 0x09)
          << fx::frame(4, "ENCR", QByteArray("http://example.com/cipher", 26) + '\x80' + "key")
          << fx::frame(4, "TXXX", QByteArray(1, '\x80') + "enciphered bytes", 0, 0x04);
        out.append({"2.4, compressed and encrypted frames", fx::tag(4, joined(f), 100) + audio, {}, {}, true, true});
    }
    return out;
}

} // namespace

class TagShapes : public CarryBatch {
protected:
    TestDir home, settings;
    QByteArray oldHome;

    void SetUp() override
    {
        CarryBatch::SetUp();
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        G.DefaultAudioFolder = src;
        G.flgSkipIDForm = 1;
        G.flgContinueOnError = 1;
    }
    void TearDown() override
    {
        platform::setModalHandler({});
        qputenv("HOME", oldHome);
        CarryBatch::TearDown();
    }

    // The message boxes shown since `from`, one text.
    QString boxesSince(qsizetype from) const { return answers.boxes.mid(from).join('\n'); }

    // A copy of the shape's file under a name of its own; its path.
    static QString copyTo(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(folder);
        const QString path = platform::joinPath(folder, name);
        EXPECT_TRUE(fx::writeFile(path, bytes));
        return path;
    }
};

TEST_F(TagShapes, EveryWriterWritesOnlyATagItReadWhole)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    const QByteArray jpeg = cover();
    ASSERT_GT(jpeg.size(), 300);
    const QList<Shape> table = shapes(jpeg, fx::mpegFrames(60));

    // Each writer's copy of each shape, in folders of their own.
    const QString tagEditor = platform::joinPath(src, "editor"), advanced = platform::joinPath(src, "advanced");
    struct Copies {
        QString updateFile, updateAll, advancedUpdate, advancedDelete, lyrics, converted;
    };
    QList<Copies> copies;
    QStringList originals, rows, rowNames;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const QByteArray &bytes = table[i].file;
        const QString n = QString::number(i);
        copies.append({copyTo(tagEditor, "file" + n + ".mp3", bytes), copyTo(tagEditor, "all" + n + ".mp3", bytes),
                       copyTo(advanced, "update" + n + ".mp3", bytes), copyTo(advanced, "delete" + n + ".mp3", bytes),
                       copyTo(src, "lyrics" + n + ".mp3", bytes), copyTo(src, "source" + n + ".mp3", bytes)});
        originals << copyTo(platform::joinPath(src, "before"), "shape" + n + ".mp3",
                            table[i].twin.isEmpty() ? bytes : table[i].twin);
        if (table[i].refusal.isEmpty() && table[i].converts) {
            rows << copies.last().converted;
            rowNames << "source" + n + ".mp3";
        }
    }
    // What mutagen reads of each tag that is written (the refused ones are not looked at).
    QStringList readable;
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i].refusal.isEmpty())
            readable << originals[i];
    const QList<QJsonObject> readBefore = others::views(readable);
    ASSERT_EQ(readBefore.size(), readable.size());
    QList<QJsonObject> before;
    for (qsizetype i = 0, k = 0; i < table.size(); ++i)
        before << (table[i].refusal.isEmpty() ? readBefore[k++] : QJsonObject());
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (!table[i].refusal.isEmpty())
            continue;
        // Every frame is there to be kept: the fixture is what it claims.
        const QJsonObject frames = before[i]["frames"].toObject();
        EXPECT_TRUE(frames["TALB"].toString().contains("Old Album")) << table[i].name;
        for (const char *key : {"TIT2", "APIC:", "COMM::eng", "TCON", "WOAR:http://example.com/artist"})
            EXPECT_TRUE(frames.contains(key)) << table[i].name << " " << key;
    }

    // What each writer said, by shape.
    QList<QStringList> said(table.size(), QStringList(6));
    enum { UpdateFile, UpdateAll, AdvancedUpdate, AdvancedDelete, Lyrics, CarryOver };
    const char *writerNames[] = {"tag editor, Update File", "tag editor, Update All", "advanced editor, Update File",
                                 "advanced editor, Delete Tags", "lyrics editor", "carry-over"};

    {
        SCOPED_TRACE("the tag editor");
        auto w = std::make_unique<frmID3>();
        w->Dir1->setPath(tagEditor);
        w->Dir1_Change();
        for (const Copies &c : copies)
            w->addToQueue(c.updateFile);
        for (const Copies &c : copies)
            w->addToQueue(c.updateAll);
        w->txtAlbum[1]->setText(NewAlbum);
        for (qsizetype i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            const qsizetype from = answers.boxes.size();
            w->List1->setCurrentRow(int(i));
            ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
            if (table[i].refusal.isEmpty()) {
                // The fields show what the tag holds.
                EXPECT_EQ(w->txtTitle[0]->text(), "Shape Title");
                EXPECT_EQ(w->txtAlbum[0]->text(), "Old Album");
                EXPECT_EQ(w->cboGenre[0]->currentText(), "Jazz");
            }
            w->cmdUpdate->click();
            said[i][UpdateFile] = boxesSince(from);
        }
        // Update All over the second copies, from the first of them down.
        platform::setModalHandler([](QDialog *d) {
            if (auto *picker = qobject_cast<frmUpdateAll *>(d)) {
                picker->findChild<QCheckBox *>("chkAlbum")->setChecked(true);
                picker->cmdUpdate->click();
            }
            return int(QDialog::Accepted);
        });
        w->List1->setCurrentRow(int(table.size()));
        ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
        const qsizetype from = answers.boxes.size();
        w->Command1->click();
        ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
        const QString run = boxesSince(from);
        for (qsizetype i = 0; i < table.size(); ++i) {
            // Its line in the closing message: "all3.mp3: why".
            const QString head = "\nall" + QString::number(i) + ".mp3: ";
            const qsizetype at = run.indexOf(head);
            said[i][UpdateAll] = at < 0 ? QString() : run.mid(at + head.size()).section('\n', 0, 0);
        }
    }

    {
        SCOPED_TRACE("the advanced tag editor");
        {
            QSettings s(QStringLiteral("Wavelorn"), QStringLiteral("Tagreve"));
            s.setValue(QStringLiteral("MP3s/Directory"), advanced);
        }
        auto w = std::make_unique<frmMain>();
        w->Timer1_Timer();
        auto settle = [&] { ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs, 1)); };
        settle();
        auto click = [&](const QString &path) {
            FileListModel *rows = w->ListView1->rows();
            int row = -1;
            for (int r = 0; r < rows->rowCount(); ++r)
                if (rows->text(r, 0) == QFileInfo(path).fileName())
                    row = r;
            ASSERT_GE(row, 0) << path.toStdString();
            w->ListView1->selectRow(row);
            w->ListView1_ItemClick();
            settle();
        };
        answers.answer = QMessageBox::Ok;   // Delete Tags' question
        for (qsizetype i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            qsizetype from = answers.boxes.size();
            click(copies[i].advancedUpdate);
            if (table[i].refusal.isEmpty())
                EXPECT_EQ(w->txtTitle->text(), "Shape Title");
            w->txtAlbum->setText(NewAlbum);
            w->Command2_Click();
            settle();
            said[i][AdvancedUpdate] = boxesSince(from);
            click(copies[i].advancedDelete);
            from = answers.boxes.size();
            w->Command3_Click();
            settle();
            // What follows the question (which names the file) is the answer.
            QStringList after = answers.boxes.mid(from);
            after.removeIf([](const QString &box) { return box.startsWith("Remove Tags|"); });
            said[i][AdvancedDelete] = after.join('\n');
        }
    }

    for (qsizetype i = 0; i < table.size(); ++i) {
        QString why;
        if (!frmLyrics::UpdateNew(copies[i].lyrics, NewLyrics, &why))
            said[i][Lyrics] = why;
    }

    // One conversion of every shape written whole that holds audio.
    runBatch(rows, fmt::MP3);
    const QJsonObject carried = readTags(outputsOf(rowNames, "mp3"));

    QStringList written;
    for (const Copies &c : copies)
        written << c.updateFile << c.updateAll << c.advancedUpdate << c.advancedDelete << c.lyrics;
    QStringList writtenReadable;
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i].refusal.isEmpty())
            writtenReadable << written.mid(i * 5, 5);
    const QList<QJsonObject> readAfter = others::views(writtenReadable);
    ASSERT_EQ(readAfter.size(), writtenReadable.size());

    for (qsizetype i = 0, k = 0; i < table.size(); ++i) {
        const Shape &s = table[i];
        SCOPED_TRACE(s.name);
        if (!s.refusal.isEmpty()) {
            // Each writer refused with the reason, and no byte changed.
            for (int wr : {UpdateFile, UpdateAll, AdvancedUpdate, AdvancedDelete, Lyrics}) {
                SCOPED_TRACE(writerNames[wr]);
                EXPECT_TRUE(said[i][wr].contains(s.refusal)) << said[i][wr].toStdString();
                EXPECT_EQ(fx::readFile(written[i * 5 + wr]), s.file);
            }
            continue;
        }
        for (int wr : {UpdateFile, UpdateAll, AdvancedUpdate, AdvancedDelete, Lyrics})
            EXPECT_EQ(said[i][wr], QString()) << writerNames[wr];
        const QJsonObject &was = before[i];
        for (int wr : {UpdateFile, UpdateAll, AdvancedUpdate}) {
            SCOPED_TRACE(writerNames[wr]);
            const QJsonObject &now = readAfter[k + wr];
            EXPECT_TRUE(now["frames"]["TALB"].toString().contains(NewAlbum)) << now["frames"]["TALB"].toString().toStdString();
            EXPECT_EQ(others::framesWithout(now, {"TALB"}), others::framesWithout(was, {"TALB"}));
            if (s.bytesKept)
                EXPECT_EQ(others::rawWithout(now, {"TALB"}), others::rawWithout(was, {"TALB"}));
            EXPECT_EQ(now["audio"], was["audio"]);
            EXPECT_EQ(now["version"], was["version"]);
        }
        {
            SCOPED_TRACE(writerNames[AdvancedDelete]);
            const QJsonObject &now = readAfter[k + AdvancedDelete];
            EXPECT_FALSE(now.contains("frames")) << QJsonDocument(now).toJson().toStdString();
            EXPECT_EQ(now["audio"], was["audio"]);
        }
        {
            SCOPED_TRACE(writerNames[Lyrics]);
            const QJsonObject &now = readAfter[k + Lyrics];
            EXPECT_TRUE(now["frames"]["USLT::eng"].toString().contains(NewLyrics));
            EXPECT_EQ(others::framesWithout(now, {"USLT::eng"}), others::framesWithout(was, {"USLT::eng"}));
            if (s.bytesKept)
                EXPECT_EQ(others::rawWithout(now, {"USLT"}), others::rawWithout(was, {"USLT"}));
            EXPECT_EQ(now["audio"], was["audio"]);
        }
        k += 5;
        if (!s.converts)
            continue;
        SCOPED_TRACE(writerNames[CarryOver]);
        const QJsonObject out = carried[outputsOf({"source" + QString::number(i) + ".mp3"}, "mp3")[0]].toObject();
        EXPECT_FALSE(out.contains("error")) << out["error"].toString().toStdString();
        const QStringList fields{out["title"].toString(), out["artist"].toString(), out["album"].toString(),
                                 out["genre"].toString(), out["track"].toString(), out["year"].toString()};
        EXPECT_EQ(fields, (QStringList{"Shape Title", "Shape Artist", "Old Album", "Jazz", "3/9", "2004"}));
        EXPECT_EQ(out["pictures"].toArray(), QJsonArray{QString::fromLatin1(jpeg.toHex())});
    }
}

// The same tags where TagLib reads them: a WAV file's ID3 chunk (our frames, TagLib's
// reading of the common fields) and the tag in front of TrueAudio audio (read and
// written whole by TagLib). Each reads as mutagen reads it in front of an MP3's audio,
// an edit of the album keeps every other frame, and a tag whose frames cannot be
// followed to its end is refused, the file left as it was.
TEST(TagShapesElsewhere, TagLibsContainersTakeTheSameTags)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    TestDir dir;
    const QByteArray jpeg = cover();
    // The tags alone, without audio after them.
    const QStringList chosen{"2.4, plain frame sizes, padding", "2.4, plain frame sizes, the cover last before the padding",
                             "2.4, plain and syncsafe frame sizes mixed",
                             "2.4, extended header, plain frame sizes", "2.3 written with syncsafe frame sizes"};
    QList<Shape> tags;
    for (const Shape &s : shapes(jpeg, {}))
        if (chosen.contains(QLatin1String(s.name)))
            tags << s;
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    struct Container {
        const char *ext;
        std::function<QByteArray(const QByteArray &audio, const QByteArray &tag)> put;
    };
    const Container containers[] = {
        {"wav",
         [&](QByteArray wav, const QByteArray &tag) {
             wav += "id3 " + le32(quint32(tag.size())) + tag;
             if (tag.size() % 2)
                 wav += '\0';
             wav.replace(4, 4, le32(quint32(wav.size() - 8)));
             return wav;
         }},
        {"tta", [](const QByteArray &audio, const QByteArray &tag) { return tag + audio; }},
    };
    // mutagen's frames of each file: {path: {key: repr}}.
    const char *script = R"PY(
import json, sys
from mutagen.id3 import ID3
from mutagen.wave import WAVE
from mutagen.trueaudio import TrueAudio
out = {}
for p in sys.argv[1:]:
    t = WAVE(p).tags if p.endswith('.wav') else TrueAudio(p).tags if p.endswith('.tta') else ID3(p)
    out[p] = {k: repr(f) for k, f in (t or {}).items()}
print(json.dumps(out))
)PY";
    auto framesOf = [&](const QStringList &paths) {
        bool ok = false;
        const QJsonObject all = QJsonDocument::fromJson(media::runPython(QString::fromLatin1(script), paths, &ok)).object();
        EXPECT_TRUE(ok);
        return all;
    };
    QStringList mp3s, written;
    QList<QByteArray> originals;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString mp3 = dir.file(QStringLiteral("shape%1.mp3").arg(i));
        ASSERT_TRUE(fx::writeFile(mp3, (tags[i].twin.isEmpty() ? tags[i].file : tags[i].twin) + fx::mpegFrames(4)));
        mp3s << mp3;
    }
    const QJsonObject before = framesOf(mp3s);
    for (const Container &k : containers) {
        const QString plain = dir.file(QStringLiteral("plain.%1").arg(k.ext));
        ASSERT_TRUE(media::makeAudio(plain, {}, 0.2));
        const QByteArray audio = fx::readFile(plain);
        for (qsizetype i = 0; i < tags.size(); ++i) {
            SCOPED_TRACE(std::string(k.ext) + ", " + tags[i].name);
            const QString path = dir.file(QStringLiteral("shape%1.%2").arg(i).arg(k.ext));
            const QByteArray original = k.put(audio, tags[i].file);
            ASSERT_TRUE(fx::writeFile(path, original));
            TagStore::forget();
            const auto snap = TagStore::read(path);
            ASSERT_NE(snap, nullptr);
            EXPECT_EQ(snap->basics().title, "Shape Title");
            const int status = TagStore::setAttribute(path, 0, "WM/AlbumTitle", TagAttribute::String, NewAlbum, 0);
            if (!tags[i].refusal.isEmpty()) {
                EXPECT_EQ(TagStore::statusText(status), tags[i].refusal);
                EXPECT_TRUE(fx::readFile(path) == original);
                continue;
            }
            EXPECT_EQ(snap->basics().album, "Old Album");
            EXPECT_EQ(status, int(TagStore::Ok));
            written << path;
            originals << QFile::encodeName(mp3s[i]);
        }
    }
    const QJsonObject after = framesOf(written);
    for (qsizetype i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].toStdString());
        QJsonObject now = after[written[i]].toObject(), was = before[QString::fromLocal8Bit(originals[i])].toObject();
        EXPECT_TRUE(now.take("TALB").toString().contains(NewAlbum));
        was.remove("TALB");
        EXPECT_EQ(now, was) << QJsonDocument(now).toJson().toStdString();
    }
}
