// Stepping through the values of the three multi-value fields (pictures, Commercial
// Info URLs, Artist URLs), deleting one, and the change handling of the two URL
// boxes. Past the last value a field offers the add slot, where a new value goes.
#include "advtags/frmMain.h"
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

void frmMain::setUrlText(MultiValueField &f, const QString &text)
{
    auto *box = qobject_cast<QLineEdit *>(f.display);
    if (!box)
        return;
    {
        const QSignalBlocker block(box);
        box->setText(text);
    }
    // Code putting a text into the box is handled like typing, at once and always.
    UpdateMultiValueField(f);
}

void frmMain::showValueOrEmpty(MultiValueField &f)
{
    const bool pictures = isPictureField(f);
    if (f.index != 0) {
        if (pictures)
            showPicture(f.index);
        else
            setUrlText(f, f.urls.value(f.index - 1));
        return;
    }
    if (pictures)
        showEmptyArtBox();
    else
        setUrlText(f, QString());
    f.add = true;
}

void frmMain::ShowPreviousValue(MultiValueField &f, bool forced)
{
    if (!((f.index > 0 && forced) || (f.index > 1 && !forced) || (f.index > 0 && !forced && f.add)))
        return;
    if (f.index == f.count) {
        showKey(f.del, QStringLiteral("del"), f.caption);
        if (f.add) {
            // Leaving the add slot shows the last value again.
            showKey(f.next, QStringLiteral("add"), f.caption);
            f.add = false;
        } else {
            --f.index;
            showKey(f.next, f.index == 0 ? QStringLiteral("add") : QStringLiteral("next"), f.caption);
        }
    } else if (f.index < f.count) {
        --f.index;
    }
    if (f.index <= 1)
        showKey(f.prev, QStringLiteral("previ"), f.caption);
    showValueOrEmpty(f);
    showCount(f);
}

void frmMain::ShowNextValue(MultiValueField &f)
{
    const bool pictures = isPictureField(f);
    bool moved = false, toAddSlot = false;
    if (f.index < f.count) {
        ++f.index;
        if (f.index == f.count)
            showKey(f.next, QStringLiteral("add"), f.caption);
        moved = true;
    } else if (pictures) {
        if (!imgArt->isHidden()) {
            showKey(f.del, QStringLiteral("del"), f.caption);
            moved = toAddSlot = true;
        }
    } else if (!static_cast<QLineEdit *>(f.display)->text().isEmpty()) {
        // The empty value appended here is dropped again by the box's change
        // handling when the empty text goes in; the field ends in the add slot.
        ++f.index;
        f.urls.append(QString());
        f.count = int(f.urls.size());
        showKey(f.del, QStringLiteral("del"), f.caption);
        moved = toAddSlot = true;
    }
    if (!moved)
        return;
    showKey(f.prev, QStringLiteral("prev"), f.caption);
    if (pictures) {
        if (toAddSlot) {
            showEmptyArtBox();
            showKey(f.next, QStringLiteral("addi"), f.caption);
        } else {
            showPicture(f.index);
        }
    } else {
        setUrlText(f, toAddSlot ? QString() : f.urls.value(f.index - 1));
    }
    if (toAddSlot)
        f.add = true;
    showCount(f);
}

void frmMain::DeleteCurrentValue(MultiValueField &f)
{
    if (f.count <= 0)
        return;
    if (f.add) {
        ShowPreviousValue(f, true);
        return;
    }
    const bool pictures = isPictureField(f);
    if (pictures)
        RemovePicture(f.index);
    else if (f.index >= 1 && f.index <= f.urls.size())
        f.urls.removeAt(f.index - 1);
    f.count = pictures ? int(ArtData.size()) : int(f.urls.size());
    if (f.count < f.index)
        f.index = f.count;
    showValueOrEmpty(f);
    if (f.index == f.count)
        showKey(f.next, f.index != 0 ? QStringLiteral("add") : QStringLiteral("addi"), f.caption);
    if (f.index <= 1) {
        showKey(f.prev, QStringLiteral("previ"), f.caption);
        if (f.count == 0)
            showKey(f.del, QStringLiteral("deli"), f.caption);
    }
    showCount(f);
}

void frmMain::UpdateMultiValueField(MultiValueField &f)
{
    auto *box = qobject_cast<QLineEdit *>(f.display);
    if (!box)
        return;
    const QString text = box->text();
    if (f.index == f.count) {
        if (!text.isEmpty() && f.add) {
            f.add = false;
            f.urls.append(text);
            ++f.index;
            ++f.count;
            showKey(f.next, QStringLiteral("add"), f.caption);
            showKey(f.del, QStringLiteral("del"), f.caption);
        } else if (!text.isEmpty()) {
            if (f.index > 0)
                f.urls[f.index - 1] = text;
        } else if (f.index > 0 && !f.add) {
            // The last value emptied: it goes, and the field shows the add slot (which
            // itself holds no value to drop).
            f.add = true;
            f.urls.removeAt(f.index - 1);
            --f.index;
            --f.count;
            showKey(f.next, QStringLiteral("addi"), f.caption);
            if (f.index == 0)
                showKey(f.del, QStringLiteral("deli"), f.caption);
        }
    } else if (f.index > 0 && f.index <= f.urls.size()) {
        f.urls[f.index - 1] = text;   // an emptied value before the last stays, empty
    }
    showCount(f);
}

void frmMain::navImageReleased(QLabel *image, QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !IsInsidePicture(image, e->position().x(), e->position().y()))
        return;
    MultiValueField *field = nullptr;
    if (image == prevArt || image == nextArt || image == delArt)
        field = &Art;
    else if (image == prevCommercialInfo || image == nextCommercialInfo || image == delCommercialInfo)
        field = &CommercialInfo;
    else
        field = &ArtistURL;
    if (image == field->prev)
        ShowPreviousValue(*field, false);
    else if (image == field->next)
        ShowNextValue(*field);
    else
        DeleteCurrentValue(*field);
}
