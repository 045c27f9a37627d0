#pragma once
// Which ID3v2 frame carries which field of clsID3 (internal to the tag library).
#include "tags/clsID3.h"
#include <QByteArray>
#include <QList>

enum class ID3FieldKind {
    Text,            // a plain text field
    Date,            // TDRC/TDOR: the text before the first "-" on reading
    Comment,         // COMM/COM: language and description first
    Lyrics,          // USLT/ULT
    Genre,           // TCON/TCO: "(n)name"
    Track,           // TRCK/TRK: "n/total"
    Disc,            // TPOS/TPA
    Url,             // a single URL
    CommercialList,  // WCOM/WCM
    ArtistList,      // WOAR/WAR
    PictureList,     // APIC/PIC
};

struct ID3FieldTable {
    struct Field {
        ID3FieldKind kind;
        QString clsID3::*text;   // the field for Text, Date, Comment, Lyrics, Url
    };
    // The field of a frame ID (3 characters in v2.2 tags, 4 in v2.3/2.4); null when the
    // frame is not modelled.
    static const Field *find(const QByteArray &id);
    // The frames the writer fills, in the order it appends them.
    static const QList<QByteArray> &writeOrder(int major);
    static std::shared_ptr<MultiFrameData> clsID3::*list(ID3FieldKind kind);
};
