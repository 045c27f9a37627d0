#pragma once
// The history and the favourites (each a pair of files: the paths and their titles)
// as a run left them that was killed while it put new ones in place, for the tests
// of the start after it.
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "player/PlayerFiles.h"
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/wait.h>
#include <unistd.h>

namespace killedlists {

// The lists as one run ("old") or the next ("new") left them.
inline ProgramValues lists(const QString &age)
{
    const QStringList songs = age == "old" ? QStringList{"one", "two"} : QStringList{"three", "one", "two"};
    ProgramValues v;
    for (int i = 0; i < songs.size(); ++i) {
        v.Last100Files[size_t(i)] = "/music/" + songs[i] + ".mp3";
        v.Last100Texts[size_t(i)] = songs[i] + " (" + age + ")";
        v.FavFiles << "/music/" + songs[i] + ".mp3";
        v.FavTexts << songs[i] + " (" + age + " favourite)";
    }
    v.Last100Count = int16_t(songs.size() - 1);
    v.FavCount = int16_t(songs.size());
    return v;
}

// The rows of both lists, each path with its title.
inline QStringList rows(const ProgramValues &v)
{
    QStringList out;
    for (int i = 0; i <= v.Last100Count; ++i)
        out << "history: " + v.Last100Files[size_t(i)] + " | " + v.Last100Texts[size_t(i)];
    for (int i = 1; i <= v.FavCount; ++i)
        out << "favourite: " + v.FavFiles.value(i) + " | " + v.FavTexts.value(i);
    return out;
}

// Both lists as they stand in folder.
inline QStringList rowsIn(const QString &folder)
{
    ProgramValues v;
    playerfiles::readLast100(v, folder);
    playerfiles::readFavs(v, folder);
    return rows(v);
}

// The old lists in app, then for each list a run that keeps its record in records,
// killed at step while it puts the new one in place (a record each). The new files'
// bytes are made before the fork, so that the child runs no Qt.
inline bool killedWhileSavingLists(const QString &records, const QString &app, platform::PairStep step)
{
    TestDir scratch;
    if (!playerfiles::writeLast100(lists("old"), app) || !playerfiles::writeFavs(lists("old"), app) ||
        !playerfiles::writeLast100(lists("new"), scratch.path()) || !playerfiles::writeFavs(lists("new"), scratch.path()))
        return false;
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const std::string folder = QFile::encodeName(records).toStdString();
    for (const auto &[firstName, secondName] : {std::pair{"Last100.lst", "Last100Def.lst"}, std::pair{"Favs.lst", "FavsDef.lst"}}) {
        const QByteArray firstData = bytes(scratch.file(firstName)), secondData = bytes(scratch.file(secondName));
        const std::string first = QFile::encodeName(app + '/' + firstName).toStdString();
        const std::string second = QFile::encodeName(app + '/' + secondName).toStdString();
        const pid_t child = ::fork();
        if (child == 0) {
            platform::runrecord::begin(folder);
            platform::setPairSteps([step](platform::PairStep now) {
                if (now == step)
                    ::_exit(9);
            });
            platform::FileReplacement a(first), b(second);
            if (a.create() && a.write(firstData.constData(), size_t(firstData.size())) && b.create() &&
                b.write(secondData.constData(), size_t(secondData.size())))
                platform::commitPair(a, b);
            ::_exit(3);   // never got to where it should have stopped
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 9)
            return false;
    }
    return true;
}

// The lists v with path added as a run adds a song played (at the top of the history,
// no title known) and a favourite (at the end).
inline ProgramValues withAdded(ProgramValues v, const QString &path, bool history, bool favourite)
{
    if (history) {
        for (int i = 100; i >= 1; --i) {
            v.Last100Files[size_t(i)] = v.Last100Files[size_t(i - 1)];
            v.Last100Texts[size_t(i)] = v.Last100Texts[size_t(i - 1)];
        }
        v.Last100Files[0] = path;
        v.Last100Texts[0] = QString();
        ++v.Last100Count;
    }
    if (favourite) {
        v.FavFiles << path;
        v.FavTexts << QString();
        ++v.FavCount;
    }
    return v;
}

// The history's record of the killed run (each list has one).
inline QString historyRecord(const QString &records)
{
    for (const QString &name : QDir(records).entryList({"*.pair.run"}, QDir::Files)) {
        QFile f(records + '/' + name);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Last100.lst"))
            return records + '/' + name;
    }
    return {};
}

// The history's pair as it stands: each file's bytes, and the hidden files beside it.
inline QByteArrayList historyOnDisk(const QString &app)
{
    QByteArrayList out;
    for (const char *name : {"Last100.lst", "Last100Def.lst"}) {
        QFile f(app + '/' + name);
        out << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)"));
    }
    out << QDir(app).entryList({".Last100*"}, QDir::Files | QDir::Hidden).join(' ').toUtf8();
    return out;
}

} // namespace killedlists
