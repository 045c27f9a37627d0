// The batch's rules for the files it writes, on real files in a scratch folder:
// which output names are held (by a queued source, through any of its names, or
// by an output of the batch), the free name an output takes instead, the making
// of a row's new file, and its move into place.
#include "common/TestDirs.h"
#include "converter/ConvertJob.h"
#include "convert/BatchFiles.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace batchfiles;

namespace {

void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// What a case makes before the look: "name" a file, "name=target" a symbolic
// link, "name~target" a hard link (paths in the scratch folder).
void make(const TestDir &dir, const QString &spec)
{
    if (const qsizetype eq = spec.indexOf('='); eq > 0) {
        ASSERT_EQ(::symlink(QFile::encodeName(dir.file(spec.mid(eq + 1))).constData(),
                            QFile::encodeName(dir.file(spec.left(eq))).constData()),
                  0);
    } else if (const qsizetype tilde = spec.indexOf('~'); tilde > 0) {
        ASSERT_EQ(::link(QFile::encodeName(dir.file(spec.mid(tilde + 1))).constData(),
                         QFile::encodeName(dir.file(spec.left(tilde))).constData()),
                  0);
    } else {
        write(dir.file(spec), spec.toUtf8());
    }
}

struct NameCase {
    const char *what;
    QStringList files;     // made first (see make())
    QStringList queued;    // the rows' sources
    QStringList written;   // outputs the batch has put in place
    const char *destination;   // in the scratch folder; a bare name goes beside the source
    const char *source;
    const char *expected;      // the name the output takes (as destination is given)
    QString why;               // why it is not the destination; empty when it stays
};

} // namespace

TEST(BatchFiles, OutputNamesHeldByTheBatchTakeTheFirstFreeName)
{
    const NameCase cases[] = {
        {"a free name stays", {"in.wav"}, {"in.wav"}, {}, "out.mp3", "in.wav", "out.mp3", {}},
        {"a user's file of that name is replaced later, not avoided", {"in.wav", "out.mp3"}, {"in.wav"}, {},
         "out.mp3", "in.wav", "out.mp3", {}},
        {"a queued source of the same path", {"in.wav", "song.mp3"}, {"in.wav", "song.mp3"}, {}, "song.mp3",
         "in.wav", "song (2).mp3", kQueued},
        {"a queued source not there yet, by its path", {"in.wav"}, {"in.wav", "song.mp3"}, {}, "song.mp3",
         "in.wav", "song (2).mp3", kQueued},
        {"a queued source given through another spelling of its folder", {"in.wav", "d/other"},
         {"in.wav", "d/../d/./song.mp3"}, {}, "d/song.mp3", "in.wav", "d/song (2).mp3", kQueued},
        {"a hard link to a queued source", {"in.wav", "song.mp3", "other.mp3~song.mp3"}, {"in.wav", "song.mp3"}, {},
         "other.mp3", "in.wav", "other (2).mp3", kQueued},
        {"a symbolic link to a queued source", {"in.wav", "song.mp3", "other.mp3=song.mp3"},
         {"in.wav", "song.mp3"}, {}, "other.mp3", "in.wav", "other (2).mp3", kQueued},
        {"the source queued through a link, the output its real name", {"in.wav", "song.mp3", "link.mp3=song.mp3"},
         {"in.wav", "link.mp3"}, {}, "song.mp3", "in.wav", "song (2).mp3", kQueued},
        {"another case is another file", {"in.wav", "Song.mp3"}, {"in.wav", "Song.mp3"}, {}, "song.mp3", "in.wav",
         "song.mp3", {}},
        {"an output this batch wrote", {"in.wav", "done.mp3"}, {"in.wav"}, {"done.mp3"}, "done.mp3", "in.wav",
         "done (2).mp3", kOwnOutput},
        {"numbering passes files there and queued names", {"in.wav", "song.mp3", "song (2).mp3"},
         {"in.wav", "song.mp3", "song (3).mp3"}, {}, "song.mp3", "in.wav", "song (4).mp3", kQueued},
        {"a dangling link holds its name", {"in.wav", "song.mp3", "song (2).mp3=gone"}, {"in.wav", "song.mp3"}, {},
         "song.mp3", "in.wav", "song (3).mp3", kQueued},
        {"the number goes before the last extension", {"in.wav", "a.b.mp3"}, {"in.wav", "a.b.mp3"}, {}, "a.b.mp3",
         "in.wav", "a.b (2).mp3", kQueued},
        {"a name without an extension", {"in.wav", "notes"}, {"in.wav", "notes"}, {}, "notes", "in.wav",
         "notes (2)", kQueued},
        {"a name that starts with its only dot", {"in.wav", ".mp3"}, {"in.wav", ".mp3"}, {}, ".mp3", "in.wav",
         ".mp3 (2)", kQueued},
        {"a bare name resolves beside the source", {"d/in.wav", "d/song.mp3"}, {"d/in.wav", "d/song.mp3"}, {},
         "@song.mp3", "d/in.wav", "@song (2).mp3", kQueued},
        {"a bare name beside another source is free", {"d/in.wav", "song.mp3"}, {"d/in.wav", "song.mp3"}, {},
         "@song.mp3", "d/in.wav", "@song.mp3", {}},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        for (const QString &f : c.files)
            make(dir, f);
        Held held;
        QStringList queued;
        for (const QString &q : c.queued)
            queued << dir.file(q);
        noteSources(held, queued, [] { return false; });
        for (const QString &w : c.written) {
            FileId id;
            ASSERT_TRUE(fileId(dir.file(w), id));
            held.written.insert(id);
        }
        // "@name": the bare name, as a step gives it where the output goes beside the source.
        auto given = [&](const QString &name) { return name.startsWith('@') ? name.mid(1) : dir.file(name); };
        const FreeName got = freeName(held, given(c.destination), dir.file(c.source), [] { return false; });
        EXPECT_EQ(got.name, given(c.expected));
        EXPECT_EQ(got.why, c.why);
        EXPECT_EQ(got.from, c.why.isEmpty() ? QString() : QFileInfo(given(c.destination)).fileName());
    }
}

TEST(BatchFiles, AFreeNameSearchGivenUpKeepsTheDestination)
{
    TestDir dir;
    write(dir.file("song.mp3"), "x");
    Held held;
    noteSources(held, {dir.file("song.mp3")}, [] { return false; });
    const FreeName got = freeName(held, dir.file("song.mp3"), dir.file("in.wav"), [] { return true; });
    EXPECT_EQ(got.name, dir.file("song.mp3"));
    EXPECT_TRUE(got.from.isEmpty());
    // Nor is anything noted once given up.
    Held none;
    noteSources(none, {dir.file("song.mp3")}, [] { return true; });
    EXPECT_TRUE(none.sources.isEmpty() && none.sourcePaths.isEmpty());
}

TEST(BatchFiles, ANewFileIsNeverMadeOverASource)
{
    struct Case {
        const char *what;
        const char *path;   // the output
        int error;
        QString why;        // %1: the scratch folder
    };
    const Case cases[] = {
        {"a free name", "out.mp3", 0, {}},
        {"the source itself through a link", "link.wav", conv::OutputNotWritable, {}},
        {"another row's source", "queued.mp3", conv::OutputNotWritable, "queued.mp3 " + kQueued},
        {"a folder that is not there", "none/out.mp3", conv::OutputNotWritable, "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        write(dir.file("in.wav"), "source");
        write(dir.file("queued.mp3"), "queued");
        make(dir, "link.wav=in.wav");
        Held held;
        noteSources(held, {dir.file("in.wav"), dir.file("queued.mp3")}, [] { return false; });
        NewFile made = makeNewFile(held, dir.file(c.path), dir.file("in.wav"));
        EXPECT_EQ(made.error, c.error);
        EXPECT_EQ(made.why, c.why);
        EXPECT_EQ(made.out != nullptr, c.error == 0);
        // The new file is beside the output, which is not there until it is put in place.
        if (made.out) {
            EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(made.out->partPath().c_str())));
            EXPECT_FALSE(QFileInfo::exists(dir.file(c.path)));
        }
        // The files that were there stay as they were.
        EXPECT_EQ(read(dir.file("in.wav")), "source");
        EXPECT_EQ(read(dir.file("queued.mp3")), "queued");
    }
}

TEST(BatchFiles, ANewFileGoesInPlaceUnlessGivenUpFirst)
{
    enum class When { Never, Before, WhilePlacing };
    struct Case {
        const char *what;
        When giveUp;
        bool folderInTheWay;   // a folder stands at the output's name
        QByteArray expected;   // the output's content after
        bool gaveUp;           // giveUp() answered true
        bool ended, placed;
    };
    const Case cases[] = {
        {"placed", When::Never, false, "new", false, true, true},
        {"given up before the move: the older file stays", When::Before, false, "old", true, false, false},
        {"given up once the move began: it ends", When::WhilePlacing, false, "new", false, true, true},
        {"a move that fails says why", When::Never, true, "(none)", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString output = dir.file("out.mp3");
        write(output, "old");
        auto out = std::make_shared<platform::FileReplacement>(QFile::encodeName(output).toStdString());
        ASSERT_TRUE(out->create());
        ASSERT_TRUE(out->write("new", 3));
        if (c.folderInTheWay) {
            ASSERT_TRUE(QFile::remove(output));
            write(output + "/inside", "x");
        }
        const QString part = QFile::decodeName(out->partPath().c_str());
        Placement placement(out);
        bool gaveUp = false;
        if (c.giveUp == When::Before)
            gaveUp = placement.giveUp();
        placement.run([&] {
            if (c.giveUp == When::WhilePlacing)
                gaveUp = placement.giveUp();
        });
        EXPECT_EQ(gaveUp, c.gaveUp);
        EXPECT_EQ(placement.ended(), c.ended);
        EXPECT_EQ(read(output), c.expected);
        EXPECT_FALSE(QFileInfo::exists(part)) << "the new file is left beside the output";
        if (!c.ended)
            continue;
        EXPECT_EQ(placement.why().isEmpty(), c.placed) << placement.why().toStdString();
        EXPECT_EQ(placement.known(), c.placed);
        if (c.placed) {
            FileId id;
            ASSERT_TRUE(fileId(output, id));
            EXPECT_EQ(placement.id(), id);
        }
    }
}
