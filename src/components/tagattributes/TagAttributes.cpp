#include "tagattributes/TagAttributes.h"
#include <QFile>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

namespace {
QString qs(const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); }
TagLib::String ts(const QString &s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

struct NamePair {
    const char *wm;
    const char *key;
};
// Windows Media attribute names and the TagLib property keys they stand for.
constexpr NamePair Names[] = {
    {"Title", "TITLE"},
    {"Author", "ARTIST"},
    {"WM/AlbumTitle", "ALBUM"},
    {"WM/AlbumArtist", "ALBUMARTIST"},
    {"WM/Genre", "GENRE"},
    {"WM/Year", "DATE"},
    {"WM/TrackNumber", "TRACKNUMBER"},
    {"Description", "COMMENT"},
    {"WM/Lyrics", "LYRICS"},
    {"WM/Composer", "COMPOSER"},
    {"WM/Conductor", "CONDUCTOR"},
    {"WM/Publisher", "LABEL"},
    {"Copyright", "COPYRIGHT"},
    {"WM/EncodedBy", "ENCODEDBY"},
    {"WM/Language", "LANGUAGE"},
    {"WM/ISRC", "ISRC"},
    {"WM/PartOfSet", "DISCNUMBER"},
    {"WM/BeatsPerMinute", "BPM"},
};

bool isAsf(const QString &path)
{
    const QString ext = path.section('.', -1).toLower();
    return ext == "wma" || ext == "asf" || ext == "wmv";
}
} // namespace

namespace tagattributes {
QString propertyKeyOf(const QString &wmName)
{
    for (const NamePair &n : Names)
        if (wmName.compare(QLatin1String(n.wm), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(n.key);
    return {};
}

QString wmNameOf(const QString &propertyKey)
{
    for (const NamePair &n : Names)
        if (propertyKey.compare(QLatin1String(n.key), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(n.wm);
    return {};
}
} // namespace tagattributes

TagAttributes::TagAttributes(QObject *parent) : QObject(parent) {}

QString TagAttributes::attribute(const QString &name) const
{
    for (const auto &a : m_attributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    return {};
}

bool TagAttributes::setFileName(const QString &path)
{
    m_file = path;
    m_attributes.clear();
    m_pendingSet.clear();
    m_pendingDelete.clear();
    const QByteArray encoded = QFile::encodeName(path);
    QList<QPair<QString, QByteArray>> pictures;
    QList<QString> pictureTypes;

    if (isAsf(path)) {
        TagLib::ASF::File f(encoded.constData(), false);
        if (!f.isValid() || !f.tag())
            return false;
        TagLib::ASF::Tag *t = f.tag();
        if (!t->title().isEmpty())
            m_attributes.append({"Title", qs(t->title())});
        if (!t->artist().isEmpty())
            m_attributes.append({"Author", qs(t->artist())});
        if (!t->comment().isEmpty())
            m_attributes.append({"Description", qs(t->comment())});
        if (!t->copyright().isEmpty())
            m_attributes.append({"Copyright", qs(t->copyright())});
        for (const auto &entry : t->attributeListMap()) {
            const QString name = qs(entry.first);
            for (const TagLib::ASF::Attribute &a : entry.second) {
                if (a.type() == TagLib::ASF::Attribute::BytesType) {
                    const TagLib::ASF::Picture pic = a.toPicture();
                    if (pic.isValid()) {
                        const TagLib::ByteVector d = pic.picture();
                        pictures.append({name, QByteArray(d.data(), int(d.size()))});
                        pictureTypes.append(qs(pic.mimeType()));
                    }
                    continue;
                }
                m_attributes.append({name, qs(a.toString())});
            }
        }
    } else {
        TagLib::FileRef f(encoded.constData(), false);
        if (f.isNull() || !f.file())
            return false;
        const TagLib::PropertyMap props = f.file()->properties();
        for (const auto &entry : props) {
            const QString key = qs(entry.first);
            QString name = tagattributes::wmNameOf(key);
            if (name.isEmpty())
                name = key;
            for (const TagLib::String &v : entry.second)
                m_attributes.append({name, qs(v)});
        }
        if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(f.file()); mpeg && mpeg->hasID3v2Tag()) {
            for (TagLib::ID3v2::Frame *frame : mpeg->ID3v2Tag()->frameList("APIC")) {
                auto *apic = static_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
                const TagLib::ByteVector d = apic->picture();
                pictures.append({"WM/Picture", QByteArray(d.data(), int(d.size()))});
                pictureTypes.append(qs(apic->mimeType()));
            }
        }
    }
    for (const auto &a : m_attributes)
        emit ReadTags(a.first, a.second);
    for (int i = 0; i < pictures.size(); ++i)
        emit ReadBinaryTags(pictures[i].first, pictures[i].second, pictureTypes[i]);
    return true;
}

void TagAttributes::AddAttribute(const QString &name, const QString &value)
{
    m_pendingDelete.removeAll(name);
    m_pendingSet.append({name, value});
}

void TagAttributes::DeleteAttribute(const QString &name)
{
    m_pendingDelete.append(name);
}

bool TagAttributes::Save()
{
    if (m_file.isEmpty())
        return false;
    const QByteArray encoded = QFile::encodeName(m_file);
    bool ok = false;
    if (isAsf(m_file)) {
        TagLib::ASF::File f(encoded.constData(), false);
        if (!f.isValid() || !f.tag())
            return false;
        TagLib::ASF::Tag *t = f.tag();
        auto apply = [t](const QString &name, const QString *value) {
            if (name == "Title")
                t->setTitle(value ? ts(*value) : TagLib::String());
            else if (name == "Author")
                t->setArtist(value ? ts(*value) : TagLib::String());
            else if (name == "Description")
                t->setComment(value ? ts(*value) : TagLib::String());
            else if (name == "Copyright")
                t->setCopyright(value ? ts(*value) : TagLib::String());
            else if (value)
                t->setAttribute(ts(name), TagLib::ASF::Attribute(ts(*value)));
            else
                t->removeItem(ts(name));
        };
        for (const QString &name : m_pendingDelete)
            apply(name, nullptr);
        for (const auto &p : m_pendingSet)
            apply(p.first, &p.second);
        ok = f.save();
    } else {
        TagLib::FileRef f(encoded.constData(), false);
        if (f.isNull() || !f.file())
            return false;
        TagLib::PropertyMap props = f.file()->properties();
        auto keyOf = [](const QString &name) {
            const QString key = tagattributes::propertyKeyOf(name);
            return ts(key.isEmpty() ? name.toUpper() : key);
        };
        for (const QString &name : m_pendingDelete)
            props.erase(keyOf(name));
        for (const auto &p : m_pendingSet)
            props.replace(keyOf(p.first), TagLib::StringList(ts(p.second)));
        f.file()->setProperties(props);
        ok = f.save();
    }
    if (ok) {
        m_pendingSet.clear();
        m_pendingDelete.clear();
    }
    return ok;
}
