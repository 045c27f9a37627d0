// The RIFF INFO list of WAV files: read where a file has no ID3v2 chunk, and
// given the common fields of every ID3v2 edit (most WAV readers know only it);
// the count of a WAV or AIFF file's chunks checked before TagLib lists them.
// The chunks themselves are walked by platform::RiffChunks.
#include "tagattributes/ContainerChecks.h"
#include "tagattributes/TagContainers.h"
#include "tagattributes/TagText.h"
#include "platform/RiffChunks.h"

#include <cstring>

#include <QSet>

#include <taglib/infotag.h>

using namespace TagLib;

namespace containerchecks {

bool chunksFit(TagLib::IOStream &s, bool bigEndian)
{
    platform::RiffChunks chunks(
        [&s](int64_t at, char *to, int64_t n) -> int64_t {
            s.seek(long(at));
            const TagLib::ByteVector b = s.readBlock(static_cast<unsigned long>(n));
            std::memcpy(to, b.data(), b.size());
            return b.size();
        },
        s.length(), bigEndian ? platform::RiffChunks::Form::Form : platform::RiffChunks::Form::Riff);
    const bool fits = chunks.countFits();
    s.seek(0);
    return fits;
}

} // namespace containerchecks

namespace tagstore::riff {

namespace {

// RIFF INFO fields and the property keys they stand for.
constexpr std::pair<const char *, const char *> InfoNames[] = {
    {"INAM", "TITLE"}, {"IART", "ARTIST"},   {"IPRD", "ALBUM"},        {"ICMT", "COMMENT"}, {"IGNR", "GENRE"},
    {"ICRD", "DATE"},  {"IPRT", "TRACKNUMBER"}, {"ICOP", "COPYRIGHT"}, {"ISFT", "ENCODEDBY"},
};

} // namespace

void list(RIFF::Info::Tag &info, Listing &out)
{
    for (const auto &field : info.fieldListMap()) {
        const QByteArray id = qb(field.first);
        QString key = QString::fromLatin1(id);
        for (const auto &n : InfoNames)
            if (id == n.first)
                key = QLatin1String(n.second);
        QString name = TagStore::wmNameOf(key);
        if (name.isEmpty())
            name = key;
        out.add(textAttribute(name, qs(field.second)), {Slot::Info, QString::fromLatin1(id), 0});
    }
}

std::unique_ptr<RIFF::Info::Tag> infoOf(const tagparts::Parts &parts)
{
    const int at = parts.find(tagparts::Part::Info);
    if (at < 0)
        return nullptr;
    return std::make_unique<RIFF::Info::Tag>(tb("INFO" + parts.parts[at].bytes));
}

void replace(Id3Edit &e, const Slot &s, const std::optional<QString> &value)
{
    if (!value)
        e.info->removeField(tb(s.key.toLatin1()));
    else
        e.info->setFieldText(tb(s.key.toLatin1()), ts(*value));
    e.infoChanged = true;
}

namespace {

// One field as TagLib writes it: its name, size, text, terminator and pad byte.
QByteArray fieldBytes(const ByteVector &id, const String &text)
{
    RIFF::Info::Tag one;
    one.setFieldText(id, text);
    return qb(one.render()).mid(4);
}

// The list's fields as the edit leaves them, in the file's own order: a field whose
// value is as it was keeps its bytes, a changed one is written anew in its place,
// a new one goes at the end. TagLib alone would write them sorted by name.
QByteArray inFileOrder(const QByteArray &old, const RIFF::Info::Tag &now)
{
    const RIFF::Info::FieldListMap fields = now.fieldListMap();
    QSet<QByteArray> placed;
    QByteArray out;
    platform::RiffChunks walk = platform::RiffChunks::inside(old.constData(), 0, old.size(), false);
    platform::RiffChunk c;
    while (walk.next(c)) {
        const QByteArray id(c.id, 4);
        const auto it = fields.find(tb(id));
        if (it == fields.end() || placed.contains(id))
            continue;   // removed, or a second field of the name (TagLib keeps one)
        placed.insert(id);
        QByteArray raw = old.mid(qsizetype(c.at), qsizetype(c.end() - c.at));
        if (raw.size() & 1)
            raw += '\0';   // the last field of a list that lacks its pad byte
        const RIFF::Info::Tag was(tb("INFO" + raw));
        out += was.fieldText(it->first) == it->second ? raw : fieldBytes(it->first, it->second);
    }
    if (walk.tooMany())
        return qb(now.render()).mid(4);
    for (const auto &[id, text] : fields)
        if (!placed.contains(qb(id)))
            out += fieldBytes(id, text);
    return out;
}

} // namespace

bool follow(tagparts::Parts &parts, Id3Edit &e, int infoAt, bool noNewChunk)
{
    if (parts.family != tagparts::Family::Wav || !(e.info || e.basics) || (!e.infoChanged && e.touched.isEmpty()))
        return true;
    if (!e.info)
        e.info = std::make_unique<RIFF::Info::Tag>();
    mirror(e, *e.info);
    if (infoAt < 0 && noNewChunk)
        return false;
    const int at = infoAt >= 0 ? infoAt : parts.addInfo();
    parts.parts[at].bytes = inFileOrder(parts.parts[at].bytes, *e.info);
    return true;
}

} // namespace tagstore::riff
