#include "tagattributes/FieldValues.h"

const QString FieldValues::Separator = QStringLiteral("; ");

void FieldValues::add(int index, const QString &text)
{
    m_values.append(text);
    m_indexes.append(index);
}

QStringList FieldValues::valuesOf(const QString &text) const
{
    if (m_values.size() < 2)
        return {text};
    QStringList out = text.split(Separator);
    out.removeAll(QString());
    return out;
}
