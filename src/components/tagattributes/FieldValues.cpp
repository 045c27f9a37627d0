#include "tagattributes/FieldValues.h"
#include "tagattributes/TagStore.h"

const QString FieldValues::Separator = QStringLiteral("; ");

void FieldValues::add(int index, const QString &text)
{
    m_values.append(text);
    m_indexes.append(index);
}

QStringList FieldValues::split(const QString &text)
{
    QStringList out = text.split(Separator);
    out.removeAll(QString());
    return out;
}

void takeWholeTexts(TagBasics &basics, const QList<TagAttribute> &attributes)
{
    // Several comments are not one field's values: the common comment stays the first.
    const std::pair<const char *, QString *> fields[] = {
        {"Title", &basics.title}, {"Author", &basics.artist}, {"WM/AlbumTitle", &basics.album},
        {"WM/Genre", &basics.genre}};
    for (const auto &[name, text] : fields) {
        FieldValues values;
        for (int i = 0; i < attributes.size(); ++i) {
            const TagAttribute &a = attributes[i];
            if (a.stream == 0 && a.type == TagAttribute::String && a.name == QLatin1String(name))
                values.add(i, a.text);
        }
        if (values.count() > 1)
            *text = values.whole();
    }
}
