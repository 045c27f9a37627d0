#pragma once
#include <QString>
#include <cstdint>

class QComboBox;

// Input-format entries of the editor's option windows: each entry carries the
// format it stands for (rate, channels, bits) and its position in the recorder's
// list, so that choosing and reselecting never depend on how its text reads.
namespace editorformats {

struct Entry {
    int rate = 0, channels = 0, bits = 0;
    int index = -1;   // the recorder's input-format index; -1: no entry
    bool placeholder = false;
};

void addEntry(QComboBox *box, const QString &text, const Entry &e);
// The entry at a list position (index -1 when there is none).
Entry entryAt(const QComboBox *box, int position);
// The position of the entry of that format; -1 when none has it.
int findEntry(const QComboBox *box, int rate, int channels, int bits);

// A typed value: the text (blanks around it allowed) read as a number and taken to
// the nearest whole number, an exact half to the even one, scaled down by divisor
// first. A text that is no number, or one out of range, leaves value as it was.
bool readWholeNumber(const QString &text, int32_t &value, double divisor = 1);
bool readWholeNumber(const QString &text, int16_t &value, double divisor = 1);

} // namespace editorformats
