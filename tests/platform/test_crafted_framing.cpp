// Files of frame headers made to keep a search for the audio's end busy (blocks that
// all state the bytes to the end, frames that never close, sync bytes everywhere) are
// answered by every reader that looks for where a file's audio ends, named as what they
// hold or as an MP3 (the tag readers go by content); a search given up stops at its
// next look, by the caller's flag or by the worker's. The time limit of this test only
// ends a hang: before, such a file held a reader for minutes.
#include "common/CraftedFraming.h"
#include "common/Deadlines.h"
#include "common/TestDirs.h"
#include "discavel/tags/modID3Tags.h"
#include "platform/AudioInput.h"
#include "platform/AudioLayout.h"
#include "platform/Wait.h"
#include "platform/WriteAll.h"
#include "tagattributes/TagStore.h"
#include "tags/clsID3.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using platform::audio::Layout;

namespace {

constexpr size_t kSize = 4 << 20;
constexpr int64_t kTagBytes = 16 * 128;

// The tags found stand among the sixteen after the frames (an ID3v1 tag where a frame
// may end is the crafted framing's to judge), none where there are none.
void expectTags(const Layout &l, bool tagged)
{
    EXPECT_FALSE(l.readFailed);
    EXPECT_EQ(l.tail.empty(), !tagged);
    if (tagged) EXPECT_GE(l.tagsStart, int64_t(kSize) - kTagBytes);
    else EXPECT_EQ(l.tagsStart, int64_t(kSize));
}

bool write(const QString &path, const std::string &b)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b.data(), qint64(b.size())) == qint64(b.size());
}

std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

// The finder's reads of bytes in memory; `onRead` sees each read before it is answered.
class Bytes : public platform::audio::Source {
public:
    explicit Bytes(const std::string &b) : m_b(b) {}
    std::function<void(int64_t at, size_t n)> onRead;
    long long readAt(void *to, size_t n, int64_t at) override
    {
        if (onRead) onRead(at, n);
        const int64_t got = std::clamp<int64_t>(int64_t(m_b.size()) - at, 0, int64_t(n));
        memcpy(to, m_b.data() + at, size_t(got));
        return got;
    }

private:
    const std::string &m_b;
};

} // namespace

// Each reader of a file's layout, on each crafted file bare and followed by sixteen
// ID3v1 tags: it answers, the tags found where they stand.
TEST(CraftedFraming, EveryReaderAnswers)
{
    TestDir dir;
    struct Reader {
        const char *name;
        std::function<void(const QString &path, bool tagged)> check;
    };
    const std::vector<Reader> readers = {
        {"the finder",
         [](const QString &path, bool tagged) {
             expectTags(platform::audio::find(native(path)), tagged);
         }},
        {"the audio's reader (converter, player, editor)",
         [](const QString &path, bool tagged) {
             platform::audio::Input in;
             std::atomic<bool> cancel{false};
             ASSERT_TRUE(in.open(native(path), &cancel));
             expectTags(in.layout(), tagged);
         }},
        {"the tag library",
         [](const QString &path, bool tagged) {
             clsID3 t;
             t.setFileName(path);
             EXPECT_FALSE(t.ReadFailed());
             EXPECT_EQ(t.Title(), tagged ? QString(30, 'p') : QString());
         }},
        {"the tag component",
         [](const QString &path, bool) {
             // Never a failed read; an MP3 gives its tags (a name of no type is read by
             // content, so a crafted run of MPEG frames may be taken for one too).
             int status = -1;
             const auto tags = TagStore::readWhole(path, &status);
             EXPECT_NE(status, int(TagStore::ReadFailed));
             if (path.endsWith(".mp3")) EXPECT_NE(tags, nullptr);
         }},
        {"the ripper's tag writer",
         [](const QString &path, bool tagged) {
             discavel::ID3TagInfo tag;
             tag.Title = "Written";
             ASSERT_TRUE(discavel::WriteID3v1Tag(path, tag));
             // The last ID3v1 tag is written over, or one is added.
             EXPECT_EQ(QFileInfo(path).size(), qint64(kSize) + (tagged ? 0 : 128));
         }},
    };
    for (const crafted::Named &k : crafted::kinds())
        for (const bool tagged : {false, true}) {
            const std::string bytes = crafted::file(k.kind, kSize, tagged);
            for (const Reader &r : readers)
                for (const char *ext : {".bin", ".mp3"}) {
                    SCOPED_TRACE(std::string(k.name) + (tagged ? " tagged" : "") + ext + ", " + r.name);
                    const QString path = dir.file(QString::fromLatin1(k.name) + ext);
                    ASSERT_TRUE(write(path, bytes));
                    r.check(path, tagged);
                }
        }
}

// Given up while it searches, among the frames or passing the zeros after them: by the
// caller's flag (the converter's, the player's open, the editor's), or by the worker's
// that runs it (the tag readers'): the search reads nothing more and says so.
TEST(CraftedFraming, ASearchGivenUpStopsAtItsNextLook)
{
    const std::string wavpack = crafted::file(crafted::Kind::WavPack, kSize, true);
    const std::string zeros = crafted::file(crafted::Kind::Mpeg, kSize, false) + std::string(size_t(64) << 20, '\0');
    const struct {
        const std::string *bytes;
        int64_t from;   // the flag turns at a read of more than 4 KiB from here
        bool workerFlag;
    } cases[] = {{&wavpack, 0, false}, {&wavpack, 0, true}, {&zeros, int64_t(kSize), false}, {&zeros, int64_t(kSize), true}};
    for (const auto &[bytes, from, workerFlag] : cases) {
        SCOPED_TRACE(std::string(bytes == &zeros ? "passing the zeros, " : "among the frames, ") +
                     (workerFlag ? "the worker's flag" : "the caller's flag"));
        std::atomic<bool> cancel{false};
        Bytes source(*bytes);
        int readsAfter = 0;
        // The flag turns at the search's first large read there.
        source.onRead = [&, from = from](int64_t at, size_t n) {
            if (cancel.load()) ++readsAfter;
            else if (n > 4096 && at >= from) cancel.store(true);
        };
        if (workerFlag) platform::setReadCancelFlag(&cancel);
        const Layout l = platform::audio::find(-1, int64_t(bytes->size()), source, workerFlag ? nullptr : &cancel);
        platform::setReadCancelFlag(nullptr);
        EXPECT_TRUE(cancel.load());
        EXPECT_TRUE(l.readFailed);
        EXPECT_EQ(readsAfter, 0);
    }
}

// The audio's reader, given up by its caller's flag while the search waits on a read
// (a share that answers late): once the read is let through, the search reads nothing
// more and the open returns; a search that went on would wait on its next read for ever
// (the deadline only ends that hang).
TEST(CraftedFraming, AnOpenGivenUpWhileItsSearchWaitsReturns)
{
    TestDir dir;
    const QString path = dir.file("crafted.mp3");
    ASSERT_TRUE(write(path, crafted::file(crafted::Kind::Flac, kSize, true)));
    std::atomic<bool> cancel{false}, done{false};
    platform::audio::Input in;
    platform::stallReads(true);
    std::thread open([&] {
        in.open(native(path), &cancel);
        done.store(true);
    });
    const bool waited = platform::waitUntil([] { return platform::stalledReads() == 1; }, kHangMs, 1);
    cancel.store(true);
    platform::passStalledReads(1);
    const bool returned = platform::waitUntil([&] { return done.load(); }, kHangMs, 1);
    platform::stallReads(false);
    open.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(in.layout().readFailed);
}
