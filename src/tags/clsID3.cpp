#include "tags/clsID3.h"
#include "tags/GenreTable.h"

clsID3::clsID3() = default;

QString clsID3::GenreName(int genreID) { return ::GenreName(genreID); }

int clsID3::ToGenreID(const QString &genre) { return ::ToGenreID(genre); }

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
    m_CommercialInfo = std::make_shared<MultiFrameData>();
    m_ArtistURL = std::make_shared<MultiFrameData>();
    m_AttachedPictures = std::make_shared<MultiFrameData>();
    m_ID3v1Exists = m_ID3v2Exists = m_Lyrics3v1Exists = m_Lyrics3v2Exists = false;
    m_lyricsTimestamps = false;
    m_tagUnsync = false;
    m_read.reset();
    m_readV2.reset();
}

void clsID3::rememberRead()
{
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
    clearFields();
    m_ID3RevisionV2 = 0;
    m_h1 = m_h2 = m_h3 = 0;
    m_firstFramePos = 0;
    m_audioBytes = 0;
    m_vbr = false;
    m_vbrFrames = m_vbrBytes = 0;
    m_vbriEntries = m_vbriEntrySize = 0;
}
