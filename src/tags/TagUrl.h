#pragma once
#include <QByteArray>
#include <QString>

// An address as an ID3v2 URL frame holds it (Latin-1). Latin-1 text stays as it is;
// other characters are percent-encoded as UTF-8 and a host name goes in its ASCII
// (punycode) form, so the address still leads where it did.
QByteArray EncodeTagUrl(const QString &url);
