/*
 * Stores a format in each combo box item as a five-value list, reads it back and looks it up, and
 * turns typed text into bounded whole numbers.
 */
#include "editor/EncoderFormatItems.h"

#include <QComboBox>
#include <QVariantList>
#include <cmath>
#include <limits>

namespace editorformats {

void addEntry(QComboBox *box, const QString &text, const Entry &e)
{
    box->addItem(text, QVariantList{e.rate, e.channels, e.bits, e.index, e.placeholder});
}

Entry entryAt(const QComboBox *box, int position)
{
    const QVariantList v = box->itemData(position).toList();
    // Items without this data, and positions outside the list, give a list of another size, so the
    // caller gets index -1.
    if (v.size() != 5)
        return {};
    return {v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt(), v[4].toBool()};
}

int findEntry(const QComboBox *box, int rate, int channels, int bits)
{
    for (int i = 0; i < box->count(); ++i) {
        const Entry e = entryAt(box, i);
        if (!e.placeholder && e.rate == rate && e.channels == channels && e.bits == bits)
            return i;
    }
    return -1;
}

template <typename T>
static bool readWhole(const QString &text, T &value, double divisor)
{
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n) || divisor == 0)
        return false;
    const double whole = std::nearbyint(n / divisor);   // the default rounding: halves to even
    // Compared as double before the cast, since converting an out-of-range double to an integer
    // type is undefined; 40000 is refused for int16_t and fits int32_t.
    if (whole < double(std::numeric_limits<T>::min()) || whole > double(std::numeric_limits<T>::max()))
        return false;
    value = T(whole);
    return true;
}

bool readWholeNumber(const QString &text, int32_t &value, double divisor) { return readWhole(text, value, divisor); }
bool readWholeNumber(const QString &text, int16_t &value, double divisor) { return readWhole(text, value, divisor); }

} // namespace editorformats
