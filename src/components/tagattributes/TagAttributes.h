#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// An attribute tag object (cTags): a file's tag seen as a list of named
// attributes in the Windows Media names ("Title", "Author", "WM/AlbumTitle",
// "WM/Genre", "WM/Year", "WM/TrackNumber", "Description", "WM/Lyrics" ...).
// WMA/ASF files keep these names natively; other files are mapped onto their
// own tag (ID3v2, MP4, Vorbis comments ...) through TagLib.
class TagAttributes : public QObject {
    Q_OBJECT
public:
    explicit TagAttributes(QObject *parent = nullptr);

    // Setting the file reads every attribute: one ReadTags per text attribute
    // and one ReadBinaryTags per picture. False when the file cannot be read.
    bool setFileName(const QString &path);
    QString FileName() const { return m_file; }

    QList<QPair<QString, QString>> attributes() const { return m_attributes; }
    QString attribute(const QString &name) const;

    // Edits held until Save(); a later setFileName discards them.
    void AddAttribute(const QString &name, const QString &value);
    void ChangeAttribute(const QString &name, const QString &value) { AddAttribute(name, value); }
    void DeleteAttribute(const QString &name);
    // Writes the edits to the file. False when the file cannot be written.
    bool Save();

signals:
    void ReadTags(const QString &name, const QString &value);
    void ReadBinaryTags(const QString &name, const QByteArray &data, const QString &mimeType);

private:
    QString m_file;
    QList<QPair<QString, QString>> m_attributes;
    QList<QPair<QString, QString>> m_pendingSet;
    QList<QString> m_pendingDelete;
};

namespace tagattributes {
// The TagLib property key for a Windows Media attribute name, and back; empty
// when the name has no counterpart.
QString propertyKeyOf(const QString &wmName);
QString wmNameOf(const QString &propertyKey);
} // namespace tagattributes
