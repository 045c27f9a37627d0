/*
 * Keeps the separate values of a tag field alongside the single text shown for it. FieldValues
 * collects texts with the index of the attribute each came from, and TagBasics holds a joined text
 * and, once set, the list behind it. takeWholeTexts fills those lists from a file's attributes, so
 * that later reads need not split the joined text.
 */
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagStore.h"

const QString FieldValues::Separator = QStringLiteral("; ");

void FieldValues::add(int index, const QString &text)
{
    // The two lists grow together, so one position refers to the same value in both.
    m_values.append(text);
    m_indexes.append(index);
}

QStringList FieldValues::typed(const QString &text, bool several)
{
    if (!several)
        return one(text);
    QStringList out = text.split(Separator);
    // Empty parts are dropped: "Rock; ; Pop" gives Rock and Pop.
    out.removeAll(QString());
    return out;
}

bool FieldValues::several(const QString &name)
{
    return name == QLatin1String("Author") || name == QLatin1String("WM/AlbumArtist") ||
           name == QLatin1String("WM/Composer") || name == QLatin1String("WM/Genre");
}

namespace {
// Being a template, it serves const and non-const basics alike; a field without a text gives null.
template <class Basics> auto textOf(Basics &b, TagBasics::Field f) -> decltype(&b.title)
{
    switch (f) {
    case TagBasics::Title: return &b.title;
    case TagBasics::Artist: return &b.artist;
    case TagBasics::Album: return &b.album;
    case TagBasics::Comment: return &b.comment;
    case TagBasics::Genre: return &b.genre;
    default: return nullptr;
    }
}
} // namespace

QStringList TagBasics::values(Field f) const
{
    const auto listed = lists.constFind(f);
    // A stored list wins over the text, which is split just for artist and genre.
    if (listed != lists.cend())
        return *listed;
    const QString *text = textOf(*this, f);
    return text ? FieldValues::typed(*text, f == Artist || f == Genre) : QStringList();
}

void TagBasics::setValues(Field f, const QStringList &values)
{
    if (QString *text = textOf(*this, f)) {
        *text = FieldValues::join(values);
        lists[f] = values;
    }
}

void takeWholeTexts(TagBasics &basics, const QList<TagAttribute> &attributes)
{
    // Several comments are not one field's values: the common comment stays the first.
    const std::pair<const char *, TagBasics::Field> fields[] = {
        {"Title", TagBasics::Title}, {"Author", TagBasics::Artist}, {"WM/AlbumTitle", TagBasics::Album},
        {"WM/Genre", TagBasics::Genre}};
    for (const auto &[name, field] : fields) {
        FieldValues values;
        for (int i = 0; i < attributes.size(); ++i) {
            const TagAttribute &a = attributes[i];
            if (a.stream == 0 && a.type == TagAttribute::String && a.name == QLatin1String(name))
                values.add(i, a.text);
        }
        // The values as the file holds them, where the common text is theirs.
        if (values.count() > 1 || (values.count() == 1 && *textOf(basics, field) == values.shown()))
            basics.setValues(field, values.values());
    }
}
