/*
 * Runs the audio CD window, from reading the disc to handing the ticked tracks to the extraction
 * window. Form_Load resets the shared state in G and fills the drive list; cboDevices_Click then
 * rebuilds the track rows, and Timer1 keeps polling so that a changed disc leads to a new fill.
 * Titles arrive through FillNamedTracksList, which cleans them and may split off artists, and the
 * folder panel turns them into a rip folder. Track numbers count from 1 throughout, while list
 * rows count from 0. Whichever way the window ends, done() stops the timers and gives up the place
 * that current() reports.
 */
#include "cd/frmRipCD.h"
#include <QFontInfo>
#include <QFontMetrics>
#include "cd/RipHost.h"
#include "cd/RipRecorder.h"
#include "cd/frmExtract.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/FileWrite.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "pictureviewer/PictureViewer.h"
#include "queue/WindowLook.h"
#include "queue/frmSetDir.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

using queuelook::twips;

// Counts failed presses of the CDDB button over all windows of one program run. It alternates
// between 0 and 1, which picks the message shown next.
int frmRipCD::CDDBFailCount = 0;

namespace {

// The window that current() returns. The newest one takes the place when it is constructed, and a
// window clears it only while it still holds it.
frmRipCD *g_open = nullptr;

// The order must match the header labels and the widths array in buildControls, which are given by
// position.
enum Column { ColCheck, ColTrack, ColStart, ColEnd, ColLength, ColType };
// Shown in the type column and compared whole, trailing blank included, by isDataRow. Display and
// test must therefore both use this constant.
const QString DataType = QStringLiteral("Data ");

// The empty-cover picture: a grey square with a disc drawn on it.
QImage drawNoCover()
{
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(QColor(60, 70, 92));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 160, 180), 4));
    p.setBrush(QColor(90, 100, 124));
    p.drawEllipse(QPointF(150, 130), 90, 90);
    p.setBrush(QColor(60, 70, 92));
    p.drawEllipse(QPointF(150, 130), 18, 18);
    QFont f = p.font();
    f.setPixelSize(28);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(190, 200, 220));
    p.drawText(QRect(0, 235, 300, 50), Qt::AlignCenter, QStringLiteral("No Cover"));
    return img;
}

// The sample of the folder options: the folders the choice makes, drawn.
QPixmap drawFolderSample(const QStringList &levels, int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(QColor(20, 48, 98));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    // Each level moves 16 pixels right and 22 down. Three levels start at y = 6, 28 and 50, and
    // the last folder ends at 68, which fits the 76 pixel high sample; two levels end at 46 of 54.
    int x = 6, y = 6;
    for (const QString &level : levels) {
        QPainterPath folder;
        folder.addRoundedRect(QRectF(x, y + 3, 22, 15), 2, 2);
        folder.addRoundedRect(QRectF(x, y, 10, 6), 2, 2);
        p.fillPath(folder, QColor(240, 200, 90));
        p.setPen(Qt::white);
        p.drawText(QPointF(x + 28, y + 15), level);
        x += 16;
        y += 22;
    }
    return pm;
}

QPixmap drawIcon(int kind)
{
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    switch (kind) {
    case 0: // a disc
        p.setBrush(QColor(170, 190, 220));
        p.drawEllipse(QPointF(11, 11), 9, 9);
        p.setBrush(QColor(8, 31, 71));
        p.drawEllipse(QPointF(11, 11), 2.5, 2.5);
        break;
    case 1: // a note
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 16), 3.5, 2.8);
        p.drawLine(QPointF(11.3, 16), QPointF(11.3, 4));
        p.drawLine(QPointF(11.3, 4), QPointF(17, 7));
        break;
    case 2: // a folder
        p.setBrush(QColor(240, 200, 90));
        p.drawRoundedRect(QRectF(2, 6, 18, 12), 2, 2);
        break;
    default: // a picture
        p.setBrush(QColor(120, 180, 240));
        p.drawRect(QRectF(3, 4, 16, 14));
        p.setBrush(QColor(90, 160, 90));
        p.drawPolygon(QPolygonF({QPointF(4, 17), QPointF(10, 9), QPointF(18, 17)}));
        break;
    }
    return pm;
}

bool isCleaningChar(QChar c)
{
    static const QString Set = QStringLiteral("/:;?<>*|\\-()[]{}\"");
    return Set.contains(c);
}

} // namespace

// Shortens a text to at most maxBytes of UTF-8 without splitting a character. With a limit of 4,
// "aéé" (1 + 2 + 2 bytes) becomes "aé": the second "é" would bring the sum from 3 to 5, so the
// loop ends there.
QString cutToBytes(const QString &text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QString out;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane takes two QChars. They are measured and copied
        // together, since half a pair has no valid UTF-8 form; i then skips the second half.
        const qsizetype len = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int n = int(text.mid(i, len).toUtf8().size());
        if (bytes + n > maxBytes)
            break;
        out += text.mid(i, len);
        bytes += n;
        i += len - 1;
    }
    return out;
}

// Turns a database title into text that can serve as a file name. "AC/DC: Live." becomes "AC-DC
// Live": the slash turns into a dash, the colon into a blank and the dot vanishes. separator may
// be null; otherwise it reports whether a slash or dash was met, which FillNamedTracksList uses to
// recognise titles that also carry an artist.
QString cleanTrackTitle(const QString &title, bool *separator, int maxBytes)
{
    QString out;
    out.reserve(title.size());
    bool found = false;
    for (QChar c : title) {
        // Dots and null characters are dropped without a blank in their place.
        if (c.unicode() == 0 || c == QLatin1Char('.'))
            continue;
        if (isCleaningChar(c)) {
            // Slash and dash end up as the same character, so Split has just one separator to look
            // for.
            const bool dash = c == QLatin1Char('/') || c == QLatin1Char('-');
            found = found || dash;
            c = dash ? QLatin1Char('-') : QLatin1Char(' ');
        } else if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
        out += c;
    }
    if (separator)
        *separator = found;
    // The second trim is needed because the cut can fall right after a blank inside the title.
    return cutToBytes(out.trimmed(), maxBytes).trimmed();
}

// The order matters: Form_Load works on the controls, so buildControls must come first, and g_open
// is set in between so that code reached from Form_Load already finds this window through
// current().
frmRipCD::frmRipCD(RipHost &host, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_host(host), m_rec(host.recorder())
{
    setObjectName(QStringLiteral("frmRipCD"));
    queuelook::apply(this);
    setFixedSize(twips(0, 0, 11340, 5220).size());
    buildControls();
    g_open = this;
    Form_Load();
}

frmRipCD::~frmRipCD()
{
    // A newer window may have taken the place by now, and its entry must stay.
    if (g_open == this)
        g_open = nullptr;
}

frmRipCD *frmRipCD::current()
{
    return g_open;
}

// Creates the controls and wires them up, but starts nothing: the timers are only given their
// intervals here and the drive list stays empty until Form_Load. Several controls share one spot,
// and other methods decide which of them is seen.
void frmRipCD::buildControls()
{
    imgNothing = drawNoCover();
    auto button = [this](const QString &caption, int x, int y, int w, int h) {
        auto *b = new PictureButton(caption, this);
        b->setGeometry(twips(x, y, w, h));
        return b;
    };
    // The button strip.
    Command1 = button(tr("Select All"), 60, 60, 1440, 540);
    Command2 = button(tr("Remove All"), 1560, 60, 1440, 540);
    cmdExtract = button(tr("Extract Audio"), 3060, 60, 1620, 540);
    cmdCDDB = button(tr("CDDB"), 4740, 60, 1200, 540);
    cmdChangeDir = button(tr("Rip Folder"), 6000, 60, 1440, 540);
    cmdFindCover = button(tr("Find Cover"), 7500, 60, 1440, 540);
    cmdFindCover->hide();
    Command3 = button(tr("Close"), 9840, 60, 1440, 540);

    // The drive and the information strip.
    auto *Label2 = queuelook::label(this, tr("CD Drive >"), twips(60, 720, 1260, 330), true);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(false);
    cboDevices = new QComboBox(this);
    cboDevices->setObjectName(QStringLiteral("cboDevices"));
    cboDevices->setGeometry(twips(1320, 690, 3060, 360));
    btnInfo = button(QStringLiteral("i"), 4500, 705, 345, 330);
    // The help line may take two lines, down to the track list.
    lblInfo = queuelook::label(this, QString(), twips(4920, 690, 6360, 440));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    iconRow = new QWidget(this);
    // Lies over the same strip as lblInfo; Toggle shows one of the two.
    iconRow->setGeometry(twips(4920, 690, 6360, 360));
    for (int i = 0; i < 4; ++i) {
        auto *icon = new QLabel(iconRow);
        icon->setPixmap(drawIcon(i));
        icon->setGeometry(twips(i * 450, 15, 330, 330));
    }
    auto *Label3 = queuelook::label(iconRow, QStringLiteral("CDDB"), twips(1860, 30, 900, 300), true);
    Label3->setObjectName(QStringLiteral("Label3"));

    // The track list.
    lvwTracks = new QTreeWidget(this);
    lvwTracks->setObjectName(QStringLiteral("lvwTracks"));
    lvwTracks->setGeometry(twips(60, 1140, 7740, 3600));
    lvwTracks->setColumnCount(6);
    lvwTracks->setHeaderLabels({QString(), tr("Track"), tr("Start Time"), tr("End Time"), tr("Length"), tr("Track Type")});
    lvwTracks->setRootIsDecorated(false);
    lvwTracks->setUniformRowHeights(true);
    lvwTracks->setAllColumnsShowFocus(true);
    // Given in twips and divided by 15 for pixels, so the tick column's 450 becomes 30. The track
    // column's width is only a start value, since that column stretches to fill what the others
    // leave.
    const int widths[] = {450, 3000, 1140, 1080, 960, 1230};
    for (int c = 0; c < 6; ++c)
        lvwTracks->setColumnWidth(c, widths[c] / 15);
    lvwTracks->header()->setStretchLastSection(false);
    lvwTracks->header()->setSectionResizeMode(ColTrack, QHeaderView::Stretch);
    lvwTracks->setStyleSheet(QStringLiteral("QTreeWidget { background: white; color: black; }"));

    // The cover.
    PicAlbum = new QLabel(this);
    PicAlbum->setObjectName(QStringLiteral("PicAlbum"));
    PicAlbum->setGeometry(twips(8535, 1140, 2100, 2100));
    PicAlbum->setScaledContents(true);
    PicAlbum->setFrameShape(QFrame::Box);
    lblAlbumName = queuelook::label(this, QString(), twips(7920, 3270, 3360, 270), true);
    lblAlbumName->setAlignment(Qt::AlignCenter);
    lblAlbumName->setWordWrap(false);
    lblArtist = queuelook::label(this, QString(), twips(7920, 3540, 3360, 270));
    lblArtist->setAlignment(Qt::AlignCenter);
    lblArtist->setWordWrap(false);
    // CD-database texts: markup in a title is shown as it stands.
    lblAlbumName->setTextFormat(Qt::PlainText);
    lblArtist->setTextFormat(Qt::PlainText);
    cmdSaveCover = button(tr("Save Album Cover"), 8355, 3840, 2460, 285);
    cmdFullSize = button(tr("View full size"), 8355, 4155, 2460, 285);
    cmdPrintCover = button(tr("Print CD Cover"), 8355, 4470, 2460, 285);

    // The status bar.
    auto panel = [this](int x, int w) {
        auto *l = new QLabel(this);
        l->setGeometry(twips(x, 4830, w, 330));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setStyleSheet(QStringLiteral("color: white; padding-left: 4px;"));
        return l;
    };
    sbrPanel1 = panel(60, 2400);
    sbrPanel2 = panel(2520, 8760);

    // The album-folder panel, over the list.
    PanelFolder = new QFrame(this);
    PanelFolder->setObjectName(QStringLiteral("PanelFolder"));
    PanelFolder->setGeometry(twips(60, 1140, 7740, 3600));
    PanelFolder->setFrameShape(QFrame::Box);
    PanelFolder->setStyleSheet(QStringLiteral("QFrame#PanelFolder { background: rgb(20, 48, 98); border: 1px solid rgb(120, 150, 200); }"));
    queuelook::label(PanelFolder, tr("Create folder for this album"), twips(240, 120, 6000, 330), true);
    cmdPanelClose = new PictureButton(QStringLiteral("X"), PanelFolder);
    cmdPanelClose->setGeometry(twips(7230, 90, 390, 360));
    queuelook::label(PanelFolder, tr("Main folder"), twips(240, 540, 1500, 300));
    Image7 = new PictureButton(tr("Choose..."), PanelFolder);
    Image7->setGeometry(twips(1740, 510, 1200, 330));
    lblMainFolder = queuelook::label(PanelFolder, QString(), twips(3060, 540, 4560, 300));
    lblMainFolder->setWordWrap(false);
    queuelook::label(PanelFolder, tr("Create folder manually"), twips(240, 1020, 3000, 300));
    cmdManual = new PictureButton(tr("Choose Folder"), PanelFolder);
    cmdManual->setGeometry(twips(240, 1350, 2700, 420));
    queuelook::label(PanelFolder, tr("Create folder using options below"), twips(3480, 1020, 4000, 300));
    cmdAuto = new PictureButton(tr("Create Folder"), PanelFolder);
    cmdAuto->setGeometry(twips(3480, 1350, 2700, 420));
    const QString optionTexts[] = {tr("Create folder using album title"), tr("Create folders using artist and album title")};
    for (int i = 0; i < 2; ++i) {
        optFolder[i] = new QRadioButton(optionTexts[i], PanelFolder);
        optFolder[i]->setGeometry(twips(240, 2040 + i * 420, 4200, 360));
        QPalette pal = optFolder[i]->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, QColor(8, 31, 71));
        optFolder[i]->setPalette(pal);
    }
    optFolder[0]->setChecked(true);
    imgAlbum = new QLabel(PanelFolder);
    imgAlbum->setPixmap(drawFolderSample({tr("Music"), tr("Album")}, 160, 54));
    // The two samples begin at the same point, so SetPanel must keep exactly one of them visible.
    imgAlbum->setGeometry(twips(4800, 2040, 2400, 810));
    imgArtistAlbum = new QLabel(PanelFolder);
    imgArtistAlbum->setPixmap(drawFolderSample({tr("Music"), tr("Artist"), tr("Album")}, 160, 76));
    imgArtistAlbum->setGeometry(twips(4800, 2040, 2400, 1140));
    imgArtistAlbum->hide();
    PanelFolder->hide();

    PanelWaiting = new QFrame(this);
    PanelWaiting->setObjectName(QStringLiteral("PanelWaiting"));
    PanelWaiting->setGeometry(twips(1920, 2400, 4020, 900));
    PanelWaiting->setStyleSheet(QStringLiteral("QFrame#PanelWaiting { background: rgb(20, 48, 98); border: 1px solid rgb(120, 150, 200); }"));
    auto *waiting = queuelook::label(PanelWaiting, tr("Waiting for CD..."), twips(0, 0, 4020, 900), true);
    waiting->setAlignment(Qt::AlignCenter);
    PanelWaiting->hide();

    PanelWizard = new QFrame(this);
    PanelWizard->setObjectName(QStringLiteral("PanelWizard"));
    PanelWizard->setGeometry(twips(60, 1140, 7740, 3600));
    PanelWizard->setStyleSheet(QStringLiteral("QFrame#PanelWizard { background: rgb(20, 48, 98); border: 1px solid rgb(120, 150, 200); }"));
    queuelook::label(PanelWizard,
                     tr("Insert an Audio CD into your PC's CD-ROM drive and wait for track information to appear. "
                        "Select tracks to be converted by clicking on the box next to the track number. Then press "
                        "the Extract Audio button. If you are connected to the internet, press Get Info to "
                        "automatically fill in track titles."),
                     twips(300, 300, 7140, 2100));
    cmdContinue = new PictureButton(tr("Continue"), PanelWizard);
    cmdContinue->setGeometry(twips(2970, 2700, 1800, 480));
    PanelWizard->hide();

    Pic = new PictureViewer(this);
    Pic->setGeometry(-200, -200, 10, 10); // outside the visible area; only converts pictures

    // Timer1 watches the drive five times a second, tmrGetCD retries the track list once a second
    // until it has rows, and tmrFlash blinks a button to suggest the next step.
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    tmrGetCD = new QTimer(this);
    tmrGetCD->setInterval(1000);
    tmrFlash = new QTimer(this);
    tmrFlash->setInterval(250);

    // The activated signal comes only from a choice by the user. Adding drives or setting the
    // index in code does not raise it, which is why Form_Load calls cboDevices_Click itself.
    connect(cboDevices, &QComboBox::activated, this, [this](int) { cboDevices_Click(); });
    connect(Timer1, &QTimer::timeout, this, &frmRipCD::Timer1_Timer);
    connect(tmrGetCD, &QTimer::timeout, this, &frmRipCD::tmrGetCD_Timer);
    connect(tmrFlash, &QTimer::timeout, this, &frmRipCD::tmrFlash_Timer);
    connect(cmdCDDB, &PictureButton::clicked, this, &frmRipCD::cmdCDDB_Click);
    // The clicked signal is not raised by setChecked either, so code that sets an option must call
    // optFolder_Click afterwards.
    connect(optFolder[0], &QRadioButton::clicked, this, [this]() { optFolder_Click(0); });
    connect(optFolder[1], &QRadioButton::clicked, this, [this]() { optFolder_Click(1); });
    connect(Image7, &PictureButton::clicked, this, &frmRipCD::Image7_Click);
    connect(cmdManual, &PictureButton::clicked, this, &frmRipCD::cmdManual_Click);
    connect(cmdAuto, &PictureButton::clicked, this, &frmRipCD::cmdAuto_Click);
    connect(cmdPanelClose, &PictureButton::clicked, this, &frmRipCD::cmdPanelClose_Click);
    connect(Command1, &PictureButton::clicked, this, &frmRipCD::Command1_Click);
    connect(Command2, &PictureButton::clicked, this, &frmRipCD::Command2_Click);
    // This signal is raised for changes of text as well as of ticks, hence the column test. Code
    // that changes ticks itself blocks the list's signals to keep this slot from running for each
    // row.
    connect(lvwTracks, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (column == ColCheck)
            lvwTracks_Click();
    });
    connect(cmdExtract, &PictureButton::clicked, this, &frmRipCD::cmdExtract_Click);
    connect(cmdFindCover, &PictureButton::clicked, this, &frmRipCD::cmdFindCover_Click);
    connect(cmdFullSize, &PictureButton::clicked, this, &frmRipCD::cmdFullSize_Click);
    connect(cmdPrintCover, &PictureButton::clicked, this, &frmRipCD::cmdPrintCover_Click);
    connect(cmdSaveCover, &PictureButton::clicked, this, &frmRipCD::cmdSaveCover_Click);
    connect(cmdChangeDir, &PictureButton::clicked, this, &frmRipCD::cmdChangeDir_Click);
    connect(cmdContinue, &PictureButton::clicked, this, &frmRipCD::cmdContinue_Click);
    connect(btnInfo, &PictureButton::clicked, this, &frmRipCD::btnInfo_Click);
    connect(Command3, &PictureButton::clicked, this, [this]() { done(QDialog::Rejected); });

    // The help line: the text of the element under the mouse.
    const std::pair<QWidget *, QString> help[] = {
        {btnInfo, tr("Hide or show this information.")},
        {cmdCDDB, tr("Retrieves Track, Album, Artist, Year, Genre and Artwork (if available) for the selected CD.")},
        {cmdChangeDir, tr("Change or create a new folder for files converted from this CD.")},
        {cmdExtract, tr("Extract audio from CD and place in to the conversion queue.")},
        {Command1, tr("Select all tracks ready for conversion. Select individual tracks by clicking the box next to the track.")},
        {Command2, tr("Remove all tracks for conversion. Select individual tracks by clicking the box next to the track.")},
        {Command3, tr("Cancel this CD session.")},
        {Label2, tr("Select the drive that contains the audio CD.")},
        {lvwTracks, tr("Shows tracks avialable on CD. Click CDDB to get track titles (requires internet connection).")},
        {PicAlbum, tr("Shows the album cover artwork if available. Can take several seconds to load.")},
        {sbrPanel1, tr("Shows if CD is loaded or not. Windows takes several seconds to recognise the CD")},
        {sbrPanel2, tr("Shows if CD is loaded or not. Windows takes several seconds to recognise the CD")},
    };
    for (const auto &[widget, text] : help) {
        widget->setProperty("helpText", text);
        widget->installEventFilter(this);
    }
    // The rows are drawn on the viewport, a child widget with its own Enter events, so it needs
    // the text and the filter too.
    lvwTracks->viewport()->setProperty("helpText", lvwTracks->property("helpText"));
    lvwTracks->viewport()->installEventFilter(this);
}

bool frmRipCD::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Enter && watched->property("helpText").isValid())
        showHelp(watched->property("helpText").toString());
    // The event is only observed here. Passing on the base result lets the widget still handle it.
    return QDialog::eventFilter(watched, e);
}

void frmRipCD::showHelp(const QString &text)
{
    // The longest texts need a smaller face to be read whole in the two lines.
    QFont font = lblInfo->font();
    const QRect room = lblInfo->contentsRect();
    // The original size is remembered at the first call. Without it, a long text that shrank the
    // font would leave the following short ones small as well.
    if (m_helpPixels == 0)
        m_helpPixels = QFontInfo(font).pixelSize();
    int size = m_helpPixels;
    // Tries sizes downward from the original until the wrapped text fits the label's height. At 8
    // pixels the search ends without measuring, so that size is used even if the text is still too
    // tall.
    for (; size > 8; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).boundingRect(room, Qt::TextWordWrap, text).height() <= room.height())
            break;
    }
    font.setPixelSize(size);
    lblInfo->setFont(font);
    lblInfo->setText(text);
}

// Brings the shared state and the controls to the start of a new CD session. Names, artists and
// flags in G outlive the window, so what the last disc left there has to be emptied before the
// first track list is read.
void frmRipCD::Form_Load()
{
    G.TrackNames.fill(QString());
    G.CurrentArtist.clear();
    G.CurrentAlbum.clear();
    G.CurrentGenre.clear();
    G.CurrentYear.clear();
    G.CurrentComment.clear();
    G.flgCoverReady = 0;
    G.flgCDDBNames = 0;

    const QString app = programFolder();
    QFile::remove(platform::joinPath(app, QStringLiteral("CoverPhoto.jpg")));
    QFile::remove(platform::joinPath(platform::privateFolder(), QStringLiteral("CoverPhoto.jpg")));
    // Ripped tracks left over from an earlier rip, whatever the case of ".wav".
    QDir temp(platform::joinPath(app, QStringLiteral("Temp")));
    // Nothing is listed, and so nothing deleted, unless isOwnFolder accepts the folder. The name
    // filter ignores case because QDir does so when CaseSensitive is not asked for.
    const QStringList leftOver = platform::isOwnFolder(temp.path())
                                     ? temp.entryList({QStringLiteral("*.wav")}, QDir::Files)
                                     : QStringList();
    for (const QString &f : leftOver)
        temp.remove(f);

    (G.RipFolderMode == 1 ? optFolder[0] : optFolder[1])->setChecked(true);
    // Besides refreshing the panel, this normalises the stored mode: a value other than 1 has
    // selected the second option and is written back as 2.
    optFolder_Click(G.RipFolderMode == 1 ? 0 : 1);
    G.TrackArtists.fill(QString());
    m_host.hideReadingDisk();
    if (G.flgFromGuide == 1)
        PanelWizard->show();

    setWindowTitle(QStringLiteral("CD"));
    Toggle();
    G.flgCDReady = false;
    cmdSaveCover->setEnabled(false);
    cmdFullSize->setEnabled(false);
    cmdPrintCover->setEnabled(false);
    setAlbumPicture(QImage());

    // With no drive the combo box stays empty, drive() returns -1 and the later polls ask the
    // recorder for nothing about a disc.
    const int drives = m_rec.CDDriveCount();
    for (int i = 0; i < drives; ++i)
        cboDevices->addItem(m_rec.CDDriveName(i));
    if (drives > 0) {
        cboDevices->setCurrentIndex(0);
        cboDevices_Click();
    }
    m_host.setMainPointer(Qt::ArrowCursor);
    // With tracks already listed the CDDB button starts to blink at once. Otherwise tmrGetCD takes
    // over and starts the blinking when the first rows appear.
    if (lvwTracks->topLevelItemCount() > 0) {
        FlashTarget = 0;
        tmrFlash->start();
    } else {
        tmrGetCD->start();
    }
    Timer1->start();
}

void frmRipCD::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Form_Activate(); // also where the platform reports no activation (tests, offscreen)
    // A reason found while the window was being made waits until it is on screen,
    // so that the box stands over it.
    if (m_discErrorUntold)
        QTimer::singleShot(0, this, &frmRipCD::tellDiscError);
}

void frmRipCD::tellDiscError()
{
    if (!m_discErrorUntold)
        return;
    // Cleared before the box opens: the modal box runs an event loop in which the timers go on,
    // and a second call arriving then must find nothing left to tell.
    m_discErrorUntold = false;
    if (!m_discError.isEmpty())
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("CD"), m_discError);
}

void frmRipCD::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The event comes both when the window gains and when it loses activation; only the gain
    // counts.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void frmRipCD::Form_Activate()
{
    // Between the extraction's end and the CD routine's look at flgRipStarted nothing
    // may clear it.
    if (m_leaving)
        return;
    G.flgRipStarted = 0;
    showRipFolder();
    m_rec.SetCDOption(1);
    update();
}

// The common way out for Close, for the title bar's close box and for a finished extraction.
// QDialog::done only hides the window, so timers left running would go on polling the drive until
// the object is destroyed.
void frmRipCD::done(int r)
{
    // Set first, because an activation that arrives during closing would otherwise reset
    // flgRipStarted in Form_Activate.
    m_leaving = true;
    Timer1->stop();
    tmrGetCD->stop();
    tmrFlash->stop();
    if (g_open == this)
        g_open = nullptr;
    QDialog::done(r);
}

int frmRipCD::drive() const
{
    // Returns -1 while no drive is listed; callers test for that before they ask the recorder.
    return cboDevices->currentIndex();
}

int frmRipCD::rowCount() const
{
    return lvwTracks->topLevelItemCount();
}

bool frmRipCD::isTicked(int track) const
{
    // topLevelItem returns null for a row outside the list, so a track number that does not exist
    // counts as not ticked.
    const QTreeWidgetItem *item = lvwTracks->topLevelItem(track - 1);
    return item && item->checkState(ColCheck) == Qt::Checked;
}

void frmRipCD::setTicked(int track, bool on)
{
    // Raises itemChanged unless the caller has blocked the list's signals.
    if (QTreeWidgetItem *item = lvwTracks->topLevelItem(track - 1))
        item->setCheckState(ColCheck, on ? Qt::Checked : Qt::Unchecked);
}

bool frmRipCD::isDataRow(int track) const
{
    return rowText(track, ColType) == DataType;
}

QString frmRipCD::rowText(int track, int column) const
{
    const QTreeWidgetItem *item = lvwTracks->topLevelItem(track - 1);
    return item ? item->text(column) : QString();
}

QString frmRipCD::statusText(int panel) const
{
    // Panel 1 is the left one with the disc's state; another number means the right one with the
    // rip folder.
    return panel == 1 ? sbrPanel1->text() : sbrPanel2->text();
}

void frmRipCD::setStatus(int panel, const QString &text)
{
    (panel == 1 ? sbrPanel1 : sbrPanel2)->setText(text);
}

void frmRipCD::showRipFolder()
{
    setStatus(2, QStringLiteral("Rip Folder: ") + G.OutputFolder);
}

void frmRipCD::setAlbumPicture(const QImage &picture)
{
    // m_picture stays null while the label shows the placeholder, so a null test on it tells
    // whether a real cover is present.
    m_picture = picture;
    PicAlbum->setPixmap(QPixmap::fromImage(picture.isNull() ? imgNothing : picture));
}

// --- the track list

void frmRipCD::cboDevices_Click()
{
    // Stopped during the fill and started again at the end, so the next poll comes a full interval
    // after the list is complete.
    Timer1->stop();
    // Setting ticks and texts below would otherwise raise itemChanged for each row while the list
    // is half built.
    const QSignalBlocker quiet(lvwTracks);
    lvwTracks->clear();
    flgTracksStale = 0;
    const int d = drive();
    const int n = d >= 0 ? m_rec.CDTrackCount(d) : 0;
    qint64 start = 0, end = 0;
    // start and end are running sums over the disc. Lengths of 200, 0 and 180 give a first row
    // from 0 to 200, a data row without times, and a third row from 200 to 380. A count of zero or
    // below, such as the -36 tested in namedTrackCount, leaves the list empty.
    for (int i = 1; i <= n; ++i) {
        int len = m_rec.CDTrackLength(d, i);
        end += len; // a negative length lowers the end as it is returned
        len = qMax(0, len);
        auto *item = new QTreeWidgetItem(lvwTracks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ColCheck, Qt::Unchecked);
        item->setText(ColTrack, QStringLiteral("%1").arg(i, 2, 10, QChar('0')));
        if (len > 0) {
            item->setText(ColStart, m_rec.FormatTime(start * 1000, 1, 0));
            start += len;
            item->setText(ColEnd, m_rec.FormatTime(end * 1000, 1, 0));
            item->setText(ColLength, m_rec.FormatTime(qint64(len) * 1000, 1, 0));
        }
        item->setText(ColType, len > 0 ? QStringLiteral("Audio") : DataType);
    }
    // A disc image that cannot be read says why, once: the list is polled.
    const QString why = n <= 0 && d >= 0 ? m_rec.CDDriveError(d) : QString();
    // The same reason is not repeated by later polls. A readable disc sets the stored text back to
    // empty, so the reason is told again if the trouble returns. While the window is still hidden,
    // the flag keeps the message for showEvent.
    if (why != m_discError) {
        m_discError = why;
        m_discErrorUntold = !why.isEmpty();
        if (isVisible())
            tellDiscError();
    }
    lvwTracks->update();
    // Polling goes on after every fill, so a disc put in later is always seen.
    Timer1->start();
}

void frmRipCD::Timer1_Timer()
{
    // Each tick tries to connect to the database until flgCDReady is set, so the CDDB button often
    // finds the connection ready.
    if (!G.flgCDReady)
        m_rec.CDDBConnect();
    const int d = drive();
    const int status = d >= 0 ? m_rec.CDDriveStatus(d) : 0;
    QString text;
    // Status 2 is the one treated as a loaded disc. Anything else, no drive included, empties the
    // list, the cover and the album texts so that nothing of the old disc stays on view.
    if (status != 2) {
        text = QStringLiteral("Waiting for CD...");
        if (lvwTracks->topLevelItemCount() > 0) {
            const QSignalBlocker quiet(lvwTracks);
            lvwTracks->clear();
        }
        // Marks the list as outdated, so the first tick that finds a disc again refills it.
        flgTracksStale = -1;
        cmdSaveCover->setEnabled(false);
        cmdFullSize->setEnabled(false);
        cmdPrintCover->setEnabled(false);
        // Skipped once the placeholder is up; otherwise the same picture would be set again on
        // every tick.
        if (!m_picture.isNull() || PicAlbum->pixmap().isNull())
            setAlbumPicture(QImage());
        lblAlbumName->clear();
        lblArtist->clear();
    } else {
        // cboDevices_Click sets the mark back to 0, so a disc is read once and not five times a
        // second. It also renews m_discError, which is why the status text is chosen only after
        // it.
        if (flgTracksStale == -1)
            cboDevices_Click();
        text = m_discError.isEmpty() ? QStringLiteral("Disc Loaded...") : QStringLiteral("Disc not readable");
        cmdCDDB->setEnabled(true);
    }
    setStatus(1, text);
}

void frmRipCD::tmrGetCD_Timer()
{
    // Runs the full fill each second. The waiting panel is shown only after it, because the fill
    // decides whether the disc is missing or unreadable.
    cboDevices_Click();
    // A disc that cannot be read is not waited for: its reason stands in the status.
    PanelWaiting->setVisible(m_discError.isEmpty());
    if (lvwTracks->topLevelItemCount() > 0) {
        tmrGetCD->stop();
        PanelWaiting->hide();
        FlashTarget = 0;
        tmrFlash->start();
    }
}

PictureButton *frmRipCD::flashButton() const
{
    return FlashTarget == 1 ? cmdFindCover : cmdCDDB;
}

void frmRipCD::tmrFlash_Timer()
{
    if (FlashPhase != 0) {
        flashButton()->setDrawnDown(false);
        FlashPhase = 0;
    } else {
        flashButton()->setDrawnDown(true);
        FlashPhase = 1;
    }
    if (++FlashTicks == 10) {
        FlashTicks = 0;
        // Both buttons are released, since FlashTarget may have changed in the middle of a run and
        // left the other one drawn down.
        cmdCDDB->setDrawnDown(false);
        cmdFindCover->setDrawnDown(false);
        tmrFlash->stop();
    }
}

// --- the CD database

void frmRipCD::cmdCDDB_Click()
{
    // Makes up to five attempts and stops at the first that sets flgCDReady; with a connection
    // already there it makes none.
    for (int i = 0; i < 5 && !G.flgCDReady; ++i)
        m_rec.CDDBConnect();
    if (G.flgCDReady) {
        m_rec.CDDBQuery(drive(), 0);
        return;
    }
    // The first failure asks the user to check the connection, the next one says the service is
    // unavailable and sets the count to 0, so a third shows the first message again. A success in
    // between does not change the count.
    if (++CDDBFailCount == 1) {
        platform::messageBox(this, QMessageBox::NoIcon, QStringLiteral("CD"),
                             tr("Make sure you have an internet connection. If you are connected, try again, or "
                                "connect and restart Wavelorn."));
    } else {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("CDDB"),
                             tr("CDDB service is unavailable at the moment - please try later. "));
        CDDBFailCount = 0;
    }
}

int frmRipCD::namedTrackCount(int nDrive)
{
    // Only -36 brings up a message. Other values of zero or below are returned silently, and both
    // callers then stop.
    const int n = m_rec.CDTrackCount(nDrive);
    if (n == -36)
        platform::messageBox(this, QMessageBox::NoIcon, QStringLiteral("CD"), tr("CD Drive not ready"));
    return n;
}

// Puts the database's titles into G.TrackNames and the list rows, then prepares the cover search.
// The list must already be filled: rows are only relabelled here, and a title without a row is
// kept in G alone.
void frmRipCD::FillNamedTracksList(int nDrive)
{
    const int n = namedTrackCount(nDrive);
    if (n <= 0)
        return;
    G.TrackNames.fill(QString());
    // Slot 0 is unused because tracks count from 1, so the array holds one title fewer than its
    // size; tracks beyond that are left out.
    const int tracks = qMin(n, int(G.TrackNames.size()) - 1);
    G.CoverSearchTracks = int16_t(tracks);
    int separators = 0;
    for (int i = 1; i <= tracks; ++i) {
        const QString title = m_rec.CDDBTrackTitle(nDrive, i);
        bool separator = false;
        G.TrackNames[i] = cleanTrackTitle(title, &separator);
        // Short titles do not count as evidence of an artist: "Artist - Song" has 13 characters
        // and counts, "A-ha" with 4 does not. The length is that of the title before cleaning.
        if (separator && title.size() > 10)
            ++separators;
        if (QTreeWidgetItem *item = lvwTracks->topLevelItem(i - 1))
            item->setText(ColTrack, QStringLiteral("%1 %2").arg(i, 2, 10, QChar('0')).arg(G.TrackNames[i]));
    }
    G.flgVariousArtists = 0;
    // From six such titles on, the host's split question is shown and its answer read from
    // G.TitleSplitChoice. Choices 1 and 2 both shorten the titles; only 1 also keeps the artists
    // and marks the disc as one of various artists. Another value leaves the titles whole.
    if (separators > 5) {
        m_host.showSplit();
        if (G.TitleSplitChoice == 1 || G.TitleSplitChoice == 2)
            Split(nDrive);
        if (G.TitleSplitChoice == 1)
            G.flgVariousArtists = 1;
    }
    G.CoverSearchMode = 1;
    // One placeholder per title for the cover search.
    const QString app = programFolder();
    const QString folder = platform::joinPath(app, QStringLiteral("TmpFiles"));
    // Written after any split, so the file names carry the final titles. cmdFindCover_Click
    // empties the folder again when the search is over.
    if (platform::makeOwnFolder(folder))
        for (int i = 1; i <= G.CoverSearchTracks; ++i)
            platform::putScratchFile(platform::joinPath(folder, G.TrackNames[i] + QStringLiteral(".mp3")), "WER\r\n");
}

void frmRipCD::Split(int nDrive)
{
    // The recorder is asked again, so the count may differ from the caller's; the loop limit below
    // keeps it within the array.
    const int n = namedTrackCount(nDrive);
    if (n <= 0)
        return;
    // Only choice 1 fills the artists, so only then are old ones removed first.
    if (G.TitleSplitChoice == 1)
        G.TrackArtists.fill(QString());
    for (int i = 1; i <= qMin(n, int(G.TrackNames.size()) - 1); ++i) {
        const QString t = G.TrackNames[i];
        // Cuts at the first dash: "Anna-Blue-Live" gives the artist "Anna" and the title
        // "Blue-Live". A title without a dash is left as it is.
        const qsizetype p = t.indexOf(QLatin1Char('-'));
        if (p < 0)
            continue;
        const QString title = t.mid(p + 1), artist = t.left(p);
        // An empty half is not stored. "Anna-" therefore keeps its whole text as the title, and
        // "-Blue" sets no artist.
        if (!title.isEmpty()) {
            G.TrackNames[i] = title;
            if (QTreeWidgetItem *item = lvwTracks->topLevelItem(i - 1))
                item->setText(ColTrack, QStringLiteral("%1 %2").arg(i, 2, 10, QChar('0')).arg(title));
        }
        if (G.TitleSplitChoice == 1 && !artist.isEmpty())
            G.TrackArtists[i] = artist;
    }
}

// --- the album-folder panel

void frmRipCD::Suggest()
{
    // The main buttons stay disabled while the panel is open; cmdPanelClose_Click is what enables
    // them again, so every way of closing the panel must go through it.
    DisableButtons();
    SetPanel();
    PanelFolder->show();
    PanelFolder->raise();
    G.flgCDDBNames = 1;
}

void frmRipCD::SetPanel()
{
    lblMainFolder->setText(G.DefaultAudioFolder);
    imgAlbum->setVisible(optFolder[0]->isChecked());
    imgArtistAlbum->setVisible(!optFolder[0]->isChecked());
}

void frmRipCD::optFolder_Click(int)
{
    // The argument is ignored and the mode is read from the buttons themselves, so they must
    // already show the new choice when this is called.
    G.RipFolderMode = optFolder[1]->isChecked() ? 2 : 1;
    SetPanel();
}

void frmRipCD::Image7_Click()
{
    // The flag is raised only while the chooser runs. The other two places that open this chooser
    // leave it down and refresh the rip folder instead of the main folder.
    G.flgAudioFolderDlg = 1;
    frmSetDir chooser(this);
    platform::execModal(&chooser);
    G.flgAudioFolderDlg = 0;
    lblMainFolder->setText(G.DefaultAudioFolder);
}

void frmRipCD::cmdManual_Click()
{
    frmSetDir chooser(this);
    platform::execModal(&chooser);
    // The panel stays open after a manual choice; only its own close button or Create Folder ends
    // it.
    m_host.UpdateSaveLable();
    showRipFolder();
}

void frmRipCD::cmdAuto_Click()
{
    // Each level is one cleaned name; an empty one is left out.
    QStringList levels;
    // With "Music" as the main folder, artist "Anna" and album "Blue", mode 1 gives Music/Blue and
    // mode 2 gives Music/Anna/Blue.
    if (G.RipFolderMode == 1)
        levels << cleanFolderProposal(G.CurrentAlbum);
    else if (G.RipFolderMode == 2)
        levels << cleanFolderProposal(G.CurrentArtist) << cleanFolderProposal(G.CurrentAlbum);
    // An empty QString equals any empty text, so levels without a name drop out. If none is left,
    // the rip folder becomes the main folder itself.
    levels.removeAll(QString());
    if (G.RipFolderMode == 1 || G.RipFolderMode == 2) {
        QString folder = G.DefaultAudioFolder;
        for (const QString &level : levels)
            folder = platform::joinPath(folder, level);
        QDir().mkpath(folder);
        // The folder is looked up instead of trusting mkpath's result, so one that was there
        // before is accepted too. The two settings change only when it exists; on failure the
        // earlier rip folder stays in force.
        if (QFileInfo(folder).isDir()) {
            G.OutputFolder = folder;
            G.SavedOutputFolder = folder;
        } else {
            platform::messageBox(this, QMessageBox::Warning, QStringLiteral("CD"),
                                 tr("Could not create the folder %1. The rip folder stays %2.").arg(folder, G.OutputFolder));
        }
    }
    m_host.UpdateSaveLable();
    showRipFolder();
    cmdPanelClose_Click();
}

// Also called by cmdAuto_Click, whether or not the folder could be made. It reveals Find Cover,
// hidden since buildControls, and blinks it as the next step.
void frmRipCD::cmdPanelClose_Click()
{
    EnableButtons();
    PanelFolder->hide();
    cmdFindCover->show();
    FlashTarget = 1;
    tmrFlash->start();
}

void frmRipCD::DisableButtons()
{
    // EnableButtons must name the same five buttons, or one of them would stay disabled after the
    // panel closes.
    for (PictureButton *b : {cmdChangeDir, cmdCDDB, cmdExtract, Command1, Command2})
        b->setEnabled(false);
}

void frmRipCD::EnableButtons()
{
    for (PictureButton *b : {cmdChangeDir, cmdCDDB, cmdExtract, Command1, Command2})
        b->setEnabled(true);
}

void frmRipCD::Toggle()
{
    // View 0 shows the help line and any other value the icon row. Both controls are set from the
    // same flag, so they are never visible together.
    iconRow->setVisible(G.flgViewType != 0);
    lblInfo->setVisible(G.flgViewType == 0);
    btnInfo->setDrawnDown(G.flgViewType == 1);
}

void frmRipCD::btnInfo_Click()
{
    G.flgViewType = G.flgViewType == 1 ? 0 : 1;
    Toggle();
}

void frmRipCD::cmdContinue_Click()
{
    PanelWizard->hide();
    // Form_Load shows the instructions while this flag is 1, so clearing it keeps them away from
    // the next CD window.
    G.flgFromGuide = 0;
}

void frmRipCD::cmdChangeDir_Click()
{
    frmSetDir chooser(this);
    platform::execModal(&chooser);
    m_host.UpdateSaveLable();
    showRipFolder();
}

// --- ticks and the extraction

void frmRipCD::untickDataRows()
{
    // setTicked raises itemChanged, whose slot ends up here again; blocking the signal keeps the
    // method from being called anew for each row it unticks.
    const QSignalBlocker quiet(lvwTracks);
    for (int t = 1; t <= rowCount(); ++t)
        if (isTicked(t) && isDataRow(t))
            setTicked(t, false);
}

void frmRipCD::Command1_Click()
{
    {
        // The rows are ticked without regard to type and the data rows are cleared in a second
        // pass. Blocking spares one such pass per row.
        const QSignalBlocker quiet(lvwTracks);
        for (int t = 1; t <= rowCount(); ++t)
            setTicked(t, true);
    }
    untickDataRows();
}

void frmRipCD::Command2_Click()
{
    const QSignalBlocker quiet(lvwTracks);
    for (int t = 1; t <= rowCount(); ++t)
        setTicked(t, false);
}

void frmRipCD::lvwTracks_Click()
{
    // Reached after a tick changes by hand, so a ticked data row loses its tick at once.
    untickDataRows();
}

void frmRipCD::cmdExtract_Click()
{
    // Repeated before counting, so data rows can neither pass the test for an empty selection nor
    // reach the extraction.
    untickDataRows();
    int ticked = 0;
    for (int t = 1; t <= rowCount(); ++t)
        ticked += isTicked(t) ? 1 : 0;
    if (ticked == 0) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("CD"),
                             tr("No Tracks Selected for Extraction. Click Select All or tick boxes to selected "
                                "individual tracks."));
        return;
    }
    // Comes after the test, so a press with nothing ticked does not touch the host.
    m_host.ClearAll();
    // A poll during the extraction could empty or refill the very list whose ticks the extraction
    // window may still read.
    Timer1->stop();
    // Once the extraction window has gone, a window manager activates this window
    // while that window's modal loop is still running: from here on no activation may
    // clear flgRipStarted before the CD routine has looked at it.
    m_leaving = true;
    {
        // The block destroys the extraction window before its results in G are looked at.
        frmExtract extract(m_host, *this, this);
        platform::execModal(&extract);
    }
    // Even a cancelled rip closes this window as accepted. The flags in G, not the dialog result,
    // tell the two outcomes apart.
    if (G.flgRipCancelled == 1)
        Command2_Click();
    if (G.flgCoverReady == 1)
        m_host.setAlbumCover(m_picture);
    done(QDialog::Accepted);
}

// --- the cover

void frmRipCD::cmdFindCover_Click()
{
    // Raised for the length of the search and lowered afterwards. The placeholders can go only
    // once the search has returned.
    G.CoverSearchMode = 1;
    m_host.showCoverSearch();
    G.CoverSearchMode = 0;
    const QString app = programFolder();
    const QString folder = platform::joinPath(app, QStringLiteral("TmpFiles"));
    QDir placeholders(folder);
    // Hidden and system files are listed as well, since QDir leaves them out by default.
    // Subfolders stay, and a folder that isOwnFolder does not accept is left untouched.
    if (platform::isOwnFolder(folder))
        for (const QString &f : placeholders.entryList(QDir::Files | QDir::Hidden | QDir::System))
            placeholders.remove(f);
}

void frmRipCD::cmdFullSize_Click()
{
    m_host.showFullSize();
}

void frmRipCD::cmdPrintCover_Click()
{
    m_host.showCoverPrint();
}

void frmRipCD::cmdSaveCover_Click()
{
    const QString start = platform::joinPath(G.OutputFolder, G.CurrentAlbum);
    const QStringList chosen = platform::fileDialog(this, platform::FileDialogKind::Save, tr("Save Album Cover"), start,
                                                    QStringLiteral("*.JPG"));
    // A cancelled dialog gives an empty list, for which value(0) returns an empty string instead
    // of failing.
    const QString name = chosen.value(0);
    if (name.isEmpty())
        return;
    // The ending is taken off in either case, so "cover.JPG" and "cover" both give "cover". The
    // message below adds ".jpg" again to show the full name.
    const QString base = name.right(3).toUpper() == QLatin1String("JPG") ? name.left(name.size() - 4) : name;
    // The picture goes to the viewer in memory: no bitmap file on the way.
    Pic->setImage(m_picture);
    // Cleared first, so that an error read after the save belongs to this save and not to an
    // earlier write.
    platform::clearWriteError();
    if (!Pic->SaveAsJpg(base))
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("CD"),
                             tr("The cover could not be saved as %1: %2")
                                 .arg(base + QStringLiteral(".jpg"),
                                      QString::fromLocal8Bit(platform::errorText(platform::lastWriteError()).c_str())));
}
