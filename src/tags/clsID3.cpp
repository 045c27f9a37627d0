/*
 * Holds the tag fields of one file and decides which separate values each text field stands for.
 * Setting the file name or refreshing loads the tags; setValues stores a field's joined text along
 * with its list, and valuesOf later picks the list, the text as read, or a split of typed text.
 * rememberRead takes the snapshot that valuesOf compares against.
 */
#include "tags/clsID3.h"
#include "tags/GenreTable.h"
#include "tagattributes/FieldValues.h"

clsID3::clsID3() = default;

QString clsID3::GenreName(int genreID) { return ::GenreName(genreID); }

int clsID3::ToGenreID(const QString &genre) { return ::ToGenreID(genre); }

// Finds the member behind a getter by comparing it with each text field's getter. Others of the
// same signature, such as FileName, give null, which Values answers with an empty list and
// setValues ignores.
QString clsID3::*clsID3::memberOf(const QString &(clsID3::*field)() const)
{
#define WL_ID3_MEMBER_OF(Name)                                                                     \
    if (field == &clsID3::Name)                                                                    \
        return &clsID3::m_##Name;
    WL_ID3_TEXT_FIELDS(WL_ID3_MEMBER_OF)
#undef WL_ID3_MEMBER_OF
    return nullptr;
}

QStringList clsID3::Values(const QString &(clsID3::*field)() const) const
{
    const auto member = memberOf(field);
    return member ? valuesOf(member) : QStringList();
}

void clsID3::setValues(const QString &(clsID3::*field)() const, const QStringList &values)
{
    const auto member = memberOf(field);
    if (!member)
        return;
    this->*member = FieldValues::join(values);
    // One list per field: a second call replaces the first, so listedValues cannot meet an
    // outdated one.
    for (auto &listed : m_lists)
        if (listed.first == member) {
            listed.second = values;
            return;
        }
    m_lists.append({member, values});
}

QStringList clsID3::listedValues(QString clsID3::*member) const
{
    // A plain setter leaves the list in place, so the list counts only while its joined form
    // equals the text. Once the text is changed, the list is passed over.
    for (const auto &[of, values] : m_lists)
        if (of == member && !values.isEmpty() && this->*member == FieldValues::join(values))
            return values;
    return {};
}

QStringList clsID3::valuesOf(QString clsID3::*member) const
{
    const QString &text = this->*member;
    if (const QStringList listed = listedValues(member); !listed.isEmpty())
        return listed;
    // Unchanged text is not split, even if it contains a separator; only text changed since the
    // read goes through typed below.
    if (m_read && text == m_read.get()->*member)
        return FieldValues::one(text);   // as the file held it: one value
    const std::pair<QString clsID3::*, const char *> names[] = {
        {&clsID3::m_Artist, "Author"}, {&clsID3::m_Band, "WM/AlbumArtist"}, {&clsID3::m_Composer, "WM/Composer"}};
    // Only artist, band and composer can be split into several values, and only if FieldValues
    // allows it for their name.
    bool several = false;
    for (const auto &[of, name] : names)
        several = several || (of == member && FieldValues::several(QLatin1String(name)));
    return FieldValues::typed(text, several);
}

void clsID3::setFileName(const QString &path)
{
    m_FileName = path;
    LoadTagsFromFile();
}

void clsID3::RefreshID3Tags() { LoadTagsFromFile(); }

void clsID3::clearFields()
{
#define WL_ID3_CLEAR(Name) m_##Name.clear();
    WL_ID3_TEXT_FIELDS(WL_ID3_CLEAR)
#undef WL_ID3_CLEAR
    m_GenreID = 255;
    m_lists.clear();
    // New lists rather than emptied ones: a caller still holding an old list keeps its contents.
    m_CommercialInfo = std::make_shared<MultiFrameData>();
    m_ArtistURL = std::make_shared<MultiFrameData>();
    m_AttachedPictures = std::make_shared<MultiFrameData>();
    m_ID3v1Exists = m_ID3v2Exists = m_Lyrics3v1Exists = m_Lyrics3v2Exists = false;
    m_readFailed = false;
    m_tagUnwalked = false;
    m_lyricsTimestamps = false;
    m_tagUnsync = false;
    m_read.reset();
    m_readV2.reset();
}

void clsID3::rememberRead()
{
    // The copy drops its own snapshots, or each read would keep the one before it alive.
    auto copy = std::make_shared<clsID3>(*this);
    copy->m_read.reset();
    copy->m_readV2.reset();
    // The lists are shared with callers, who change them in place.
    for (auto list : {&clsID3::m_CommercialInfo, &clsID3::m_ArtistURL, &clsID3::m_AttachedPictures})
        (*copy).*list = std::make_shared<MultiFrameData>(this->*list ? *(this->*list) : MultiFrameData());
    m_read = std::move(copy);
}

void clsID3::reset()
{
    // clearFields leaves the audio data and the tag revision alone, so they are reset here.
    clearFields();
    m_ID3RevisionV2 = 0;
    m_h1 = m_h2 = m_h3 = 0;
    m_firstFramePos = 0;
    m_audioBytes = 0;
    m_vbr = false;
    m_vbrFrames = m_vbrBytes = 0;
    m_vbriEntries = m_vbriEntrySize = 0;
}
