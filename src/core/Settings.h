#pragma once
#include "core/Globals.h"
#include <QByteArray>
#include <QList>
#include <QString>

// The settings files of the program folder: Config.dat, AACConfig.dat, MConfig.dat
// and MoreInfo.dat. No keys: a value is known by its line. Numbers are written
// " 1 " / "-1 " as the files have always held them; a string is its whole line, so a
// comma or leading blanks in a folder name survive. Files are read leniently (CRLF or
// LF, UTF-8 or 8-bit text) and written atomically, so a failed save never leaves a
// half-written file behind.
namespace settings {

// Line-by-line reader: each get* takes the next line only while the file has one,
// and leaves the value as it was when the line is missing, is no valid number or
// (for a string) holds control characters. Content with a NUL byte is no
// settings file: it gives no lines at all.
class LineReader {
public:
    explicit LineReader(const QByteArray &content);
    static LineReader fromFile(const QString &path, bool *exists = nullptr);

    bool atEnd() const { return m_pos >= m_lines.size(); }
    // False when the file was there but is no text file of ours (a NUL byte,
    // or too large), so it gave no lines.
    bool readable() const { return !m_rejected; }
    void getString(QString &value);
    void getInt16(int16_t &value);
    void getInt32(int32_t &value);
    // The next line as it stands (without its line end); false at the end.
    bool getLine(QByteArray &line);

private:
    QList<QByteArray> m_lines;
    int m_pos = 0;
    bool m_rejected = false;
};

class LineWriter {
public:
    void putString(const QString &value);
    void putInt(long value);
    const QByteArray &data() const { return m_data; }
    bool saveTo(const QString &path) const;

private:
    QByteArray m_data;
};

// Parses a number as the files hold it: from the first non-blank character up to
// the next blank, comma or line end. Returns false for anything else.
bool parseNumber(const QByteArray &line, long long &out);

// File names, relative to the program folder.
inline constexpr const char *ConfigFile = "Config.dat";
inline constexpr const char *AACConfigFile = "AACConfig.dat";
inline constexpr const char *MConfigFile = "MConfig.dat";
inline constexpr const char *MoreInfoFile = "MoreInfo.dat";

// Readers and writers of each file, on the given values and folder. The readers
// change only values whose lines are present; the writers report failure.
void readAACConfig(ProgramValues &v, const QString &folder);
void readConfig(ProgramValues &v, const QString &folder);
void readMConfig(ProgramValues &v, const QString &folder);
void readMoreInfo(ProgramValues &v, const QString &folder);
bool writeAACConfig(const ProgramValues &v, const QString &folder);
bool writeConfig(const ProgramValues &v, const QString &folder);
bool writeMConfig(const ProgramValues &v, const QString &folder);
bool writeMoreInfo(const ProgramValues &v, const QString &folder);

// The MP3 encoder values of MConfig.dat lines 1 to 25, in file order.
std::array<int32_t *, 25> lameValues(ProgramValues &v);

// True when the Windows update log names Vista as the program has always looked
// for it: a value (up to a comma or line end) containing "Vista", case-sensitive.
bool logMentionsVista(const QByteArray &logContent);

} // namespace settings
