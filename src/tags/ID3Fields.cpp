#include "tags/ID3Fields.h"
#include <QHash>

namespace {

using K = ID3FieldKind;

struct Entry {
    const char *id;
    K kind;
    QString clsID3::*text;
};

} // namespace

const ID3FieldTable::Field *ID3FieldTable::find(const QByteArray &id)
{
    static const QHash<QByteArray, Field> table = [] {
        const Entry entries[] = {
            {"COMM", K::Comment, &clsID3::m_Comments}, {"COM", K::Comment, &clsID3::m_Comments},
            {"TALB", K::Text, &clsID3::m_Album}, {"TAL", K::Text, &clsID3::m_Album},
            {"TBPM", K::Text, &clsID3::m_BeatsPerMinute}, {"TBP", K::Text, &clsID3::m_BeatsPerMinute},
            {"TCOM", K::Text, &clsID3::m_Composer}, {"TCM", K::Text, &clsID3::m_Composer},
            {"TCON", K::Genre, nullptr}, {"TCO", K::Genre, nullptr},
            {"TCOP", K::Text, &clsID3::m_Copyright}, {"TCR", K::Text, &clsID3::m_Copyright},
            {"TENC", K::Text, &clsID3::m_EncodedBy}, {"TEN", K::Text, &clsID3::m_EncodedBy},
            {"TEXT", K::Text, &clsID3::m_Lyricist}, {"TXT", K::Text, &clsID3::m_Lyricist},
            {"TIT2", K::Text, &clsID3::m_Title}, {"TT2", K::Text, &clsID3::m_Title},
            {"TKEY", K::Text, &clsID3::m_InitialKey}, {"TKE", K::Text, &clsID3::m_InitialKey},
            {"TLAN", K::Text, &clsID3::m_Languages}, {"TLA", K::Text, &clsID3::m_Languages},
            {"TOAL", K::Text, &clsID3::m_OriginalAlbum}, {"TOT", K::Text, &clsID3::m_OriginalAlbum},
            {"TOFN", K::Text, &clsID3::m_OriginalFileName}, {"TOF", K::Text, &clsID3::m_OriginalFileName},
            {"TOLY", K::Text, &clsID3::m_OriginalLyricist}, {"TOL", K::Text, &clsID3::m_OriginalLyricist},
            {"TOPE", K::Text, &clsID3::m_OriginalArtist}, {"TOA", K::Text, &clsID3::m_OriginalArtist},
            {"TORY", K::Text, &clsID3::m_OriginalReleaseYear}, {"TOR", K::Text, &clsID3::m_OriginalReleaseYear},
            {"TDOR", K::Date, &clsID3::m_OriginalReleaseYear},
            {"TOWN", K::Text, &clsID3::m_FileOwner},
            {"TPE1", K::Text, &clsID3::m_Artist}, {"TP1", K::Text, &clsID3::m_Artist},
            {"TPE2", K::Text, &clsID3::m_Band}, {"TP2", K::Text, &clsID3::m_Band},
            {"TPE3", K::Text, &clsID3::m_Conductor}, {"TP3", K::Text, &clsID3::m_Conductor},
            {"TPE4", K::Text, &clsID3::m_InterpretedBy}, {"TP4", K::Text, &clsID3::m_InterpretedBy},
            {"TPOS", K::Disc, nullptr}, {"TPA", K::Disc, nullptr},
            {"TPUB", K::Text, &clsID3::m_Publisher}, {"TPB", K::Text, &clsID3::m_Publisher},
            {"TRCK", K::Track, nullptr}, {"TRK", K::Track, nullptr},
            {"TRSN", K::Text, &clsID3::m_InternetRadioStationName},
            {"TRSO", K::Text, &clsID3::m_InternetRadioStationOwner},
            {"TSRC", K::Text, &clsID3::m_ISRC}, {"TRC", K::Text, &clsID3::m_ISRC},
            {"TYER", K::Text, &clsID3::m_Year}, {"TYE", K::Text, &clsID3::m_Year},
            {"TDRC", K::Date, &clsID3::m_Year},
            {"USLT", K::Lyrics, &clsID3::m_Lyrics}, {"ULT", K::Lyrics, &clsID3::m_Lyrics},
            {"WCOM", K::CommercialList, nullptr}, {"WCM", K::CommercialList, nullptr},
            {"WCOP", K::Url, &clsID3::m_CopyrightInfo}, {"WCP", K::Url, &clsID3::m_CopyrightInfo},
            {"WOAF", K::Url, &clsID3::m_AudioURL}, {"WAF", K::Url, &clsID3::m_AudioURL},
            {"WOAR", K::ArtistList, nullptr}, {"WAR", K::ArtistList, nullptr},
            {"WOAS", K::Url, &clsID3::m_AudioSourceURL}, {"WAS", K::Url, &clsID3::m_AudioSourceURL},
            {"WORS", K::Url, &clsID3::m_InternetRadioURL},
            {"WPAY", K::Url, &clsID3::m_PaymentURL},
            {"WPUB", K::Url, &clsID3::m_PublisherURL}, {"WPB", K::Url, &clsID3::m_PublisherURL},
            {"APIC", K::PictureList, nullptr}, {"PIC", K::PictureList, nullptr},
        };
        QHash<QByteArray, Field> t;
        for (const Entry &e : entries)
            t.insert(QByteArray(e.id), Field{e.kind, e.text});
        return t;
    }();
    const auto it = table.constFind(id);
    return it == table.constEnd() ? nullptr : &it.value();
}

const QList<QByteArray> &ID3FieldTable::writeOrder(int major)
{
    static const QList<QByteArray> v2 = {
        "COM", "PIC", "TAL", "TBP", "TCM", "TCO", "TCR", "TEN", "TXT", "TT2", "TKE", "TLA", "TOT", "TOF", "TOL",
        "TOA", "TOR", "TP1", "TP2", "TP3", "TP4", "TPA", "TPB", "TRK", "TRC", "TYE", "ULT", "WCM", "WCP", "WAF",
        "WAR", "WAS", "WPB"};
    static const QList<QByteArray> v3 = {
        "APIC", "COMM", "TALB", "TBPM", "TCOM", "TCON", "TCOP", "TENC", "TEXT", "TIT2", "TKEY", "TLAN", "TOAL",
        "TOFN", "TOLY", "TOPE", "TORY", "TOWN", "TPE1", "TPE2", "TPE3", "TPE4", "TPOS", "TPUB", "TRCK", "TRSN",
        "TRSO", "TSRC", "TYER", "USLT", "WCOM", "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPAY", "WPUB"};
    static const QList<QByteArray> v4 = [] {
        QList<QByteArray> l = v3;
        l[l.indexOf("TORY")] = "TDOR";
        l[l.indexOf("TYER")] = "TDRC";
        return l;
    }();
    return major <= 2 ? v2 : (major == 3 ? v3 : v4);
}

std::shared_ptr<MultiFrameData> clsID3::*ID3FieldTable::list(ID3FieldKind kind)
{
    switch (kind) {
    case K::CommercialList: return &clsID3::m_CommercialInfo;
    case K::ArtistList: return &clsID3::m_ArtistURL;
    case K::PictureList: return &clsID3::m_AttachedPictures;
    default: return nullptr;
    }
}
