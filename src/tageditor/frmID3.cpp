// The tag editor window: its controls, the folder and file lists, the ID3
// queue, and the reading of the selected file into the "Current ID3 Info" frame.
#include "tageditor/frmID3.h"
#include "tageditor/PictureSlot.h"

#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/FolderList.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "trackinfo/GenreList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

// Empty until other code assigns it. Calling an empty std::function throws, so a caller has to
// test it first.
std::function<void(QWidget *)> frmID3::showLyricsEditor;

namespace {

using queuelook::twips;

// A combo box the user cannot change: the current frame's genre.
class LockedCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Opening the list would let a click pick another genre, so the request is swallowed.
    void showPopup() override {}

protected:
    void wheelEvent(QWheelEvent *e) override { e->ignore(); }
    // Copy still works and Tab still leaves the box. Other keys stop here, because Up, Down or a
    // letter would change the genre shown.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->matches(QKeySequence::Copy) || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
            QComboBox::keyPressEvent(e);
        else
            e->ignore();
    }
};

// The New genre box: the wheel picks a genre only while the box has the focus
// (a wheel that scrolls past it picks nothing).
class NewGenreCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent *e) override
    {
        if (hasFocus())
            QComboBox::wheelEvent(e);
        else
            e->ignore();
    }
};

// The selectors in square brackets match dynamic properties that the building code sets on the
// controls. Qt evaluates them when a widget is polished, so a property changed on a window already
// shown would not restyle the control by itself.
const char *const Look = R"(
frmID3, QGroupBox, QRadioButton, QCheckBox, QLabel { background: #e0e0e0; color: black; }
QListWidget, QLineEdit, QComboBox { background: #ffffe8; color: black; }
QLineEdit[current="true"], QComboBox[current="true"] { color: #0000c0; }
QGroupBox { border: 1px solid #a0a0a0; border-radius: 3px; margin-top: 9px; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: #000080; }
QLabel[heading="true"] { color: #000080; font-weight: bold; font-size: 8pt; }
QLabel[hint="true"] { color: #000080; font-size: 8pt; }
QLabel[transfer="true"] { color: #404040; font-size: 8pt; }
QLabel#Updating { background: #ffffe8; color: #000080; border: 2px outset #c0c0c0; font-weight: bold; }
PictureSlot { background: #ffffe8; border: 1px solid #a0a0a0; }
)";

// The full path of a listed file: the folder, one separator, the name.
QString listedPath(const QString &folder, const QString &name)
{
    // The root folder already ends in its separator: "/" and "a.mp3" give "/a.mp3", while "/music"
    // and "a.mp3" give "/music/a.mp3".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

// The Tag is a dynamic property holding text. On a field of the Current frame it is the attribute
// index the value was read from; a control whose Tag was never set gives an empty string.
QString frmID3::tagOf(const QWidget *control) { return control->property("Tag").toString(); }
void frmID3::setTag(QWidget *control, const QString &tag) { control->setProperty("Tag", tag); }

// The order of the steps matters. buildWindow makes the controls, Form_Activate needs List1 and
// creates the attribute object, and the folder is set before the file list is filled from it.
frmID3::frmID3(QWidget *parent)
    : QDialog(parent), m_work(QDir(platform::privateFolder()).filePath(QStringLiteral("tageditor-XXXXXX")))
{
    setObjectName(QStringLiteral("frmID3"));
    setWindowTitle(QStringLiteral("MP2 / MP3 / WMA Tag Editor"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(0, 0, 12450, 10140).size());
    setStyleSheet(QString::fromLatin1(Look));
    setAutoFillBackground(true);
    // 0 is a real attribute index, so -1 marks a place with no attribute behind it.
    ImageAttrIndex.fill(-1);
    buildWindow();

    Form_Activate();

    // Opening: the start folder, the genre lists, the MP3 filter.
    const QString start = !G.DefaultAudioFolder.isEmpty() ? G.DefaultAudioFolder : G.OutputFolder;
    // A start folder that cannot be opened, or none set at all, must not leave the window without
    // a folder, so the home folder takes its place.
    if (!Dir1->setPath(start))
        Dir1->setPath(QDir::homePath());
    Dir1_Change();
    InitGenre();
    SetFilter();
    cmdLyrics->setVisible(OptFilter[1]->isChecked());
}

frmID3::~frmID3() = default;

// Builds the controls first and makes the connections last, so that filling the lists and ticking
// the default filter here run no handler. Positions are in twips and pass through twips() to
// become widget geometry. Inside the frames they count from the frame's corner, elsewhere from the
// window's.
void frmID3::buildWindow()
{
    // kind is the name of the property the style sheet looks for: heading, hint or transfer.
    auto heading = [this](const QString &text, const QRect &r, const char *kind = "heading") {
        auto *l = new QLabel(text, this);
        l->setProperty(kind, true);
        l->setGeometry(r);
        return l;
    };
    auto button = [this](const QString &text, const QRect &r, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(r);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter typed in a
        // text box would then click one of them.
        b->setAutoDefault(false);
        return b;
    };

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(twips(135, 105, 4515, 315));
    Drive1->addItems(FolderList::driveRoots());

    heading(QStringLiteral("Directory folders"), twips(150, 500, 4470, 240));
    heading(QStringLiteral("(Double click to change directory)"), twips(150, 740, 4470, 240), "hint");
    Dir1 = new FolderList(this);
    Dir1->setGeometry(twips(150, 1365, 4470, 2220));
    DirPath = new FolderPathBox(Dir1, this);
    DirPath->setGeometry(twips(150, 1020, 4470, 315));

    // The headings run on over the transfer column, which has nothing that high.
    heading(QStringLiteral("Files found in selected directory folder"), twips(4725, 105, 4100, 240));
    heading(QStringLiteral("(Double click to add to ID3 queue)"), twips(4725, 345, 4100, 240), "hint");
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(twips(4725, 585, 3375, 3015));

    heading(QStringLiteral("ID3 Queue - select to read ID3 Tag"), twips(8880, 105, 3540, 240));
    heading(QStringLiteral("(Double click to remove from ID3 queue)"), twips(8880, 345, 3540, 240), "hint");
    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(twips(8880, 600, 3405, 2985));

    // Each row carries the address of the member that is to receive its button, so the loop below
    // can create and assign them all. The label sits just above its button: for a top of 1065 it
    // starts at 645, is 390 high and ends at 1035, leaving a gap of 30.
    struct Transfer {
        QPushButton **button;
        const char *name, *caption, *label;
        int left, top;
    } transfers[] = {
        {&cmdAddSelected, "cmdAddSelected", ">", "Add Selected", 8175, 1065},
        {&cmdAddAll, "cmdAddAll", ">>", "Add All", 8175, 1695},
        {&cmdRemoveSelected, "cmdRemoveSelected", "<", "Remove Selected", 8190, 2505},
        {&cmdRemoveAll, "cmdRemoveAll", "<<", "Remove All", 8190, 3255},
    };
    for (const Transfer &t : transfers) {
        QLabel *l = heading(QLatin1String(t.label), twips(8100, t.top - 420, 780, 390), "transfer");
        l->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        l->setWordWrap(true);
        *t.button = button(QLatin1String(t.caption), twips(t.left, t.top, 630, 270), t.name);
    }

    // Both frames must exist before the connections below, which use their picture places, buttons
    // and text boxes.
    buildFrame(0);
    buildFrame(1);

    // The copy buttons between the frames, each level with what it copies.
    struct Copy {
        QPushButton **button;
        const char *name, *tip;
        int row;   // the frame's field row, or a twip offset below the frame's top when above 100
    } copies[] = {
        {&cmdCopyTitleYear, "cmdCopyTitleYear", " Add Title / Year ", 0},
        {&cmdCopyAlbum, "cmdCopyAlbum", " Add Album ", 1},
        {&cmdCopyArtist, "cmdCopyArtist", " Add Artist ", 2},
        {&cmdCopyComment, "cmdCopyComment", " Add Comment ", 3},
        {&cmdCopyOrigArtist, "cmdCopyOrigArtist", " Add Orig Artist ", 4},
        {&cmdCopyEncodedBy, "cmdCopyEncodedBy", " Add Encoded By ", 5},
        {&cmdCopyCopyright, "cmdCopyCopyright", " Add Copyright ", 6},
        {&cmdCopyComposer, "cmdCopyComposer", " Add Composer ", 7},
        {&cmdCopyGenre, "cmdCopyGenre", " Add Genre ", 8},
        {&cmdCopyCover, "cmdCopyCover", " Add Album Covers ", 4300},
        {&cmdCopyAll, "cmdCopyAll", " Add All ", 5300},
    };
    for (const Copy &c : copies) {
        // The buttons belong to the window and not to a frame, so the frames' top of 3645 is
        // added. Row 2 gives 3645 + 330 + 720 = 4695, level with the Artist boxes; the covers'
        // 4300 is above 100, so it is taken as an offset and gives 7945.
        const int top = 3645 + (c.row > 100 ? c.row : 330 + c.row * 360);
        *c.button = button(QLatin1String(c.row == 5300 ? ">>" : ">"), twips(5985, top, 465, 300), c.name);
        (*c.button)->setToolTip(QLatin1String(c.tip));
    }

    // Lies over the queue list. Siblings created later are stacked higher, so it has to be made
    // after List1 to be seen when shown.
    Updating = new QLabel(QStringLiteral("Updating.............."), this);
    Updating->setObjectName(QStringLiteral("Updating"));
    Updating->setAlignment(Qt::AlignCenter);
    // Wide and high enough for the dots and the "n of m" line under them, in bold.
    Updating->setGeometry(twips(9750, 1700, 2400, 630));
    Updating->hide();

    cmdDone = button(QStringLiteral("Done"), twips(180, 9615, 1455, 465), "cmdDone");
    heading(QStringLiteral("Filters >"), twips(1700, 9765, 860, 285), "heading");
    const char *filters[] = {"MP2", "MP3", "WMA"};
    const int lefts[] = {2580, 3390, 4230};
    for (int i = 0; i < 3; ++i) {
        OptFilter[size_t(i)] = new QRadioButton(QLatin1String(filters[i]), this);
        OptFilter[size_t(i)]->setObjectName(QStringLiteral("OptFilter%1").arg(i));
        OptFilter[size_t(i)]->setGeometry(twips(lefts[i], 9780, 780, 255));
    }
    OptFilter[1]->setChecked(true);

    cmdLyrics = button(QStringLiteral("Search for Lyrics"), twips(5220, 9615, 1700, 465), "cmdLyrics");
    cmdLyrics->hide();
    cmdUpdateTitle = button(QStringLiteral("Update Title"), twips(7040, 9615, 1300, 465), "cmdUpdateTitle");
    cmdUpdate = button(QStringLiteral("Update File"), twips(8460, 9615, 1300, 465), "cmdUpdate");
    Command1 = button(QStringLiteral("Update All"), twips(9880, 9615, 1300, 465), "Command1");
    cmdClear = button(QStringLiteral("Clear"), twips(11300, 9615, 1000, 465), "cmdClear");

    chkTitle = new QCheckBox(QStringLiteral("Use file name for Title"), this);
    chkBlank = new QCheckBox(QStringLiteral("Leave Title blank"), this);
    chkTitle->hide();
    chkBlank->hide();
    Pic2 = new PictureViewer(this);
    Pic2->hide();
    lblImageCount = new QLabel(QStringLiteral("0"), this);
    lblImageCount->setObjectName(QStringLiteral("lblImageCount"));
    lblImageCount->hide();

    // Events.
    connect(Drive1, &QComboBox::activated, this, &frmID3::Drive1_Change);
    connect(Dir1, &FolderList::pathChanged, this, &frmID3::Dir1_Change);
    // The double click has already made the row current and selected, so the handler of the Add
    // button can serve here without being told the item.
    connect(File1, &QListWidget::itemDoubleClicked, this, &frmID3::cmdAddSelected_Click);
    connect(cmdAddSelected, &QPushButton::clicked, this, &frmID3::cmdAddSelected_Click);
    connect(cmdAddAll, &QPushButton::clicked, this, &frmID3::cmdAddAll_Click);
    connect(cmdRemoveSelected, &QPushButton::clicked, this, &frmID3::cmdRemoveSelected_Click);
    connect(cmdRemoveAll, &QPushButton::clicked, this, &frmID3::cmdRemoveAll_Click);
    // A row the user (or the window) selects is read; the view may make a row
    // current without selecting it, which reads nothing.
    connect(List1, &QListWidget::itemSelectionChanged, this, &frmID3::List1_Click);
    // The first click of the pair selects the row and so may start a read of it; the handler
    // cancels that read before it removes the row.
    connect(List1, &QListWidget::itemDoubleClicked, this, &frmID3::cmdRemoveSelected_Click);
    // clicked, not toggled: ticking a filter from code must not empty the queue. A user's click on
    // the filter already chosen does count and empties it as well.
    for (int i = 0; i < 3; ++i)
        connect(OptFilter[size_t(i)], &QRadioButton::clicked, this, [this, i] { OptFilter_Click(i); });
    connect(cmdDone, &QPushButton::clicked, this, &frmID3::cmdDone_Click);

    // The picture arrays have seven entries so that they can be indexed by the slot numbers 1 to
    // 6. Entry 0 gets no widget and must not be used.
    for (int n = 1; n <= 6; ++n) {
        connect(images[size_t(n)], &PictureSlot::clicked, this, [this, n] { images_Click(n); });
        connect(Images2[size_t(n)], &PictureSlot::clicked, this, [this, n] { Images2_Click(n); });
    }
    connect(cmdAddImage, &QPushButton::clicked, this, &frmID3::cmdAddImage_Click);
    connect(cmdClearImage, &QPushButton::clicked, this, &frmID3::cmdClearImage_Click);
    connect(cmdSaveImage, &QPushButton::clicked, this, &frmID3::cmdSaveImage_Click);
    connect(cmdCopyCover, &QPushButton::clicked, this, &frmID3::cmdCopyCover_Click);

    connect(cmdUpdate, &QPushButton::clicked, this, &frmID3::cmdUpdate_Click);
    connect(cmdUpdateTitle, &QPushButton::clicked, this, &frmID3::cmdUpdateTitle_Click);
    connect(Command1, &QPushButton::clicked, this, &frmID3::Command1_Click);

    connect(cmdCopyTitleYear, &QPushButton::clicked, this, &frmID3::cmdCopyTitleYear_Click);
    connect(cmdCopyAlbum, &QPushButton::clicked, this, &frmID3::cmdCopyAlbum_Click);
    connect(cmdCopyArtist, &QPushButton::clicked, this, &frmID3::cmdCopyArtist_Click);
    connect(cmdCopyComment, &QPushButton::clicked, this, &frmID3::cmdCopyComment_Click);
    connect(cmdCopyOrigArtist, &QPushButton::clicked, this, &frmID3::cmdCopyOrigArtist_Click);
    connect(cmdCopyEncodedBy, &QPushButton::clicked, this, &frmID3::cmdCopyEncodedBy_Click);
    connect(cmdCopyCopyright, &QPushButton::clicked, this, &frmID3::cmdCopyCopyright_Click);
    connect(cmdCopyComposer, &QPushButton::clicked, this, &frmID3::cmdCopyComposer_Click);
    connect(cmdCopyGenre, &QPushButton::clicked, this, &frmID3::cmdCopyGenre_Click);
    connect(cmdCopyAll, &QPushButton::clicked, this, &frmID3::cmdCopyAll_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmID3::cmdClear_Click);
    connect(cmdLyrics, &QPushButton::clicked, this, &frmID3::cmdLyrics_Click);

    // Whatever changes a New box's text (typing, a paste, undo, a cut, a pick,
    // a copy) decides by the text alone; Delete in an empty box (eventFilter) is
    // the one act that marks a field to be cleared.
    const auto boxes = newBoxes();
    // The position in newBoxes is the field's number. The property carries it to eventFilter,
    // which sees only the watched widget and has to find the field from it.
    for (size_t f = 0; f < boxes.size(); ++f) {
        connect(boxes[f], &QLineEdit::textChanged, this, [this, f] { markCleared(f, false); });
        boxes[f]->setProperty("newField", int(f));
        boxes[f]->installEventFilter(this);
    }
    // The genre box hands its keys to its line edit directly.
    cboGenre[1]->setProperty("newField", 10);
    cboGenre[1]->installEventFilter(this);
}

// Looks at the key before the box handles it. The Delete that removes a box's last character
// therefore still finds text and marks nothing, while the next one finds the box empty and marks
// the field. The keypad's Delete counts as well, but not one pressed with Shift, Ctrl or Alt. The
// event is passed on, so the box reacts to the key as usual.
bool frmID3::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        const QVariant field = watched->property("newField");
        if (field.isValid() && key->key() == Qt::Key_Delete && !(key->modifiers() & ~Qt::KeypadModifier) &&
            newBoxes()[size_t(field.toInt())]->text().isEmpty())
            markCleared(size_t(field.toInt()), true);
    }
    return QDialog::eventFilter(watched, e);
}

// Builds either frame from one layout: index 0 is the read-only Current frame with the picture
// buttons, index 1 the New frame the user types in. The index also ends the object names, as in
// "txtTitle_0" and "txtTitle_1". It fills the member arrays, so the rest of the class can address
// a box by name and frame.
void frmID3::buildFrame(int index)
{
    const bool current = index == 0;
    auto *frame = new QGroupBox(current ? QStringLiteral("Current ID3 Info") : QStringLiteral("New ID3 Info"), this);
    frame->setObjectName(QStringLiteral("Frame1_%1").arg(index));
    frame->setGeometry(current ? twips(165, 3645, 5565, 5925) : twips(6705, 3645, 5610, 5925));
    Frame1[size_t(index)] = frame;
    const size_t i = size_t(index);

    auto field = [&](const char *name, const QRect &r) {
        auto *e = new QLineEdit(frame);
        e->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index));
        e->setGeometry(r);
        if (current) {
            e->setReadOnly(true);
            // Set while the box is being built, before it is first shown, so that the style
            // sheet's colour for current values applies from the start.
            e->setProperty("current", true);
        }
        return e;
    };
    const char *labels[] = {"Title / Track", "Album / Year", "Artist",   "Comment", "Orig Artist",
                            "Encoded by",    "Copyright",    "Composer", "Genre"};
    for (int row = 0; row < 9; ++row) {
        auto *l = new QLabel(QLatin1String(labels[row]), frame);
        l->setGeometry(twips(120, 330 + row * 360, 1150, 300));
    }
    // Row n starts at 330 + n * 360, the same step the labels above and the copy buttons in
    // buildWindow use. The last row, 8, starts at 3210 and ends at 3510, clear of the pictures at
    // 3600. Changing the step means changing all of these places.
    auto at = [](int row, int left = 1300, int width = 4130) { return twips(left, 330 + row * 360, width, 300); };
    // Year and Track are wide enough for a whole date ("2001-05-03") and "12/12".
    txtTitle[i] = field("txtTitle", at(0, 1300, 2700));
    txtTrack[i] = field("txtTrack", at(0, 4080, 1350));
    txtAlbum[i] = field("txtAlbum", at(1, 1300, 2700));
    txtYear[i] = field("txtYear", at(1, 4080, 1350));
    txtArtist[i] = field("txtArtist", at(2));
    txtComment[i] = field("txtComment", at(3));
    txtOrigArtist[i] = field("txtOrigArtist", at(4));
    txtEncodedBy[i] = field("txtEncodedBy", at(5));
    txtCopyright[i] = field("txtCopyright", at(6));
    txtComposer[i] = field("txtComposer", at(7));
    QComboBox *genre = current ? static_cast<QComboBox *>(new LockedCombo(frame)) : new NewGenreCombo(frame);
    genre->setObjectName(QStringLiteral("cboGenre_%1").arg(index));
    // Must come before the calls to lineEdit() below and in the event handling, because a combo
    // box that is not editable has no line edit and returns null.
    genre->setEditable(true);
    if (!current)
        genre->setFocusPolicy(Qt::StrongFocus);   // the wheel gives it no focus, so it picks nothing
    // Without this, Enter after a typed genre would add that text to the list.
    genre->setInsertPolicy(QComboBox::NoInsert);
    genre->setMaxVisibleItems(20);
    genre->setGeometry(at(8, 1300, 3000));
    if (current) {
        // LockedCombo stops the popup, the wheel and the keys; the read-only line edit also stops
        // a paste or cut from its context menu.
        genre->lineEdit()->setReadOnly(true);
        genre->setProperty("current", true);
    }
    cboGenre[i] = genre;

    imgCover[i] = new PictureSlot(frame);
    imgCover[i]->setObjectName(QStringLiteral("imgCover_%1").arg(index));
    imgCover[i]->setGeometry(twips(120, 3600, 2160, 2160));
    std::array<PictureSlot *, 7> &thumbs = current ? images : Images2;
    for (int n = 1; n <= 6; ++n) {
        thumbs[size_t(n)] = new PictureSlot(frame);
        thumbs[size_t(n)]->setObjectName(QStringLiteral("%1_%2").arg(current ? "images" : "Images2").arg(n));
        // Two rows of three, 990 apart. Slot 5 falls in the second column of the second row: left
        // 2400 + 990 = 3390, top 3600 + 990 = 4590. The sizes set here are also the sizes the
        // pictures are decoded for.
        thumbs[size_t(n)]->setGeometry(twips(2400 + ((n - 1) % 3) * 990, 3600 + ((n - 1) / 3) * 990, 900, 900));
    }
    if (current) {
        auto pictureButton = [frame](const QString &text, const QString &tip, int left, const char *name) {
            auto *b = new QPushButton(text, frame);
            b->setObjectName(QLatin1String(name));
            b->setToolTip(tip);
            b->setAutoDefault(false);
            b->setGeometry(twips(left, 5580, 900, 285));
            return b;
        };
        cmdAddImage = pictureButton(QStringLiteral("Add"), QStringLiteral(" Add a JPEG picture to the file "), 2400,
                                    "cmdAddImage");
        cmdClearImage = pictureButton(QStringLiteral("Delete"), QStringLiteral(" Delete the selected picture "),
                                      3390, "cmdClearImage");
        cmdSaveImage = pictureButton(QStringLiteral("Save"), QStringLiteral(" Save the cover as a JPEG file "), 4380,
                                     "cmdSaveImage");
    }
}

void frmID3::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A disabled widget cannot take the focus, so while the queue is disabled the focus stays
    // where it is.
    if (List1->isEnabled())
        List1->setFocus();
}

void frmID3::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // The event arrives both when the window gains and when it loses activation; only the gain
    // counts.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

// Each activation gets a new attribute object; its events are read inside the calls.
void frmID3::Form_Activate()
{
    // An activation can arrive while a call of the old object is still on the stack. deleteLater
    // keeps the object alive until control has returned to the event loop, where a plain delete
    // would pull it away under that call.
    if (cTags)
        cTags->deleteLater();
    cTags = new TagAttributes(this);
    // The direct connection makes the handlers run before ReadAttributes returns. takeRead depends
    // on it: it calls m_read.finish() right after that call, and queued reports would come too
    // late to be in the fields.
    connect(cTags, &TagAttributes::ReadTags, this, &frmID3::cTags_ReadTags, Qt::DirectConnection);
    connect(cTags, &TagAttributes::ReadBinaryTags, this, &frmID3::cTags_ReadBinaryTags, Qt::DirectConnection);
    List1->setFocus();
}

QString frmID3::workFolder() const { return m_work.path(); }

QString frmID3::newPictureFile(int n) const { return id3update::newPictureFile(m_work.path(), n); }

// List2 holds the full path for each row of List1, in the same order. A row can be current without
// being selected, so both are tested; without a selected row the result is empty, which callers
// take as no file.
QString frmID3::selectedPath() const
{
    const int row = List1->currentRow();
    return row >= 0 && row < List2.size() && List1->currentItem() && List1->currentItem()->isSelected()
               ? List2[row]
               : QString();
}

// --- genre lists and the file filter ------------------------------------------

void frmID3::InitGenre()
{
    const QStringList names = TagEditorGenres();
    cboGenre[0]->addItems(names);
    cboGenre[1]->addItems(names);
    // Adding items to an empty combo box makes the first one current. -1 takes that back, so no
    // genre is shown that nobody chose.
    cboGenre[0]->setCurrentIndex(-1);
    cboGenre[1]->setCurrentIndex(-1);
}

// Refills the file list from the folder and the filter. The list is emptied before the folder is
// tested, so without a folder it stays empty and does not keep the names of the last one.
void frmID3::SetFilter()
{
    const char *types[] = {"mp2", "mp3", "wma"};
    int on = 1;
    for (int i = 0; i < 3; ++i)
        if (OptFilter[size_t(i)]->isChecked())
            on = i;
    const QString type = QLatin1String(types[on]);
    File1->clear();
    const QString folder = Dir1->path();
    if (folder.isEmpty())
        return;
    // Regular files only (a folder or a pipe named x.mp3 is not one), the type in any case.
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : infos)
        if (fi.isFile() && fi.suffix().compare(type, Qt::CaseInsensitive) == 0)
            File1->addItem(fi.fileName());
}

// --- drives, folders and the queue -----------------------------------------------

void frmID3::Drive1_Change(int index)
{
    // A drive that cannot be read leaves the folder and file lists as they were.
    if (Dir1->setPath(Drive1->itemText(index)))
        Dir1_Change();
}

void frmID3::Dir1_Change()
{
    SetFilter();
    // Another folder means other files, so Add All may run again.
    flgAllAdded = false;
}

// The two lists must grow together: List1 shows the name, List2 keeps the path at the same row.
// Duplicates are not looked for, so a file added twice stands in the queue twice.
void frmID3::addToQueue(const QString &path)
{
    List1->addItem(QFileInfo(path).fileName());
    List2.append(path);
}

void frmID3::cmdAddSelected_Click()
{
    QListWidgetItem *item = File1->currentItem();
    if (!item || !item->isSelected()) {
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Add Selected"),
                             QStringLiteral("No file selected"));
        return;
    }
    // The queue's selection does not change.
    const QSignalBlocker block(List1);
    // The row is noted and set again while List1's signals are blocked. The queue thus ends on the
    // row it had, and List1_Click does not read that file a second time.
    const int row = List1->currentRow();
    addToQueue(listedPath(Dir1->path(), item->text()));
    List1->setCurrentRow(row);
}

void frmID3::cmdAddAll_Click()
{
    // A second click would queue the whole folder again, hence the flag. It covers Add All alone:
    // a file added singly before is added once more. A change of folder or Remove All clears the
    // flag.
    if (flgAllAdded || File1->count() == 0)
        return;
    const QSignalBlocker block(List1);
    const int row = List1->currentRow();
    for (int i = 0; i < File1->count(); ++i)
        addToQueue(listedPath(Dir1->path(), File1->item(i)->text()));
    List1->setCurrentRow(row);
    flgAllAdded = true;
}

void frmID3::cmdRemoveSelected_Click()
{
    const int row = List1->currentRow();
    if (row < 0 || !List1->currentItem()->isSelected()) {
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Remove Selected"),
                             QStringLiteral("No file selected"));
        return;
    }
    // A read of the row still under way goes with it.
    m_tagRead.cancel();
    // Afterwards no row is selected; the frames keep what they show.
    const QSignalBlocker block(List1);
    // takeItem hands the item over to the caller, so it has to be deleted here. The same row
    // leaves List2 at once, or each later row would stand for the wrong file. The signals are
    // blocked because the view may select a neighbour on removal, and that would start a read.
    delete List1->takeItem(row);
    List2.removeAt(row);
    List1->setCurrentRow(-1);
    List1->clearSelection();
}

void frmID3::cmdRemoveAll_Click()
{
    // Comes first, so that a read still under way cannot fill the frame again after it has been
    // emptied.
    m_tagRead.cancel();
    m_shownPath.clear();
    {
        // Clearing the list changes its selection while List2 still holds the old paths. With the
        // signals blocked, no handler runs while the two lists are out of step.
        const QSignalBlocker block(List1);
        List1->clear();
    }
    List2.clear();
    flgAllAdded = false;
    clearCurrentFrame();
    imgCover[0]->clearPicture();
    for (int n = 1; n <= 6; ++n)
        images[size_t(n)]->clearPicture();
}

// A new type starts afresh: the queue is emptied before the file list is filled with the other
// type. The lyrics button goes with MP3, filter 1, alone.
void frmID3::OptFilter_Click(int index)
{
    cmdRemoveAll_Click();
    cmdClear_Click();
    cmdLyrics->setVisible(index == 1);
    SetFilter();
}

void frmID3::List1_Click()
{
    // Losing the selection also raises the signal. The path is empty then, and the frame keeps
    // what it shows.
    const QString path = selectedPath();
    if (!path.isEmpty())
        GetTag2(path);
}

void frmID3::cmdDone_Click() { accept(); }

// --- reading ------------------------------------------------------------------------

void frmID3::clearCurrentFrame()
{
    cboGenre[0]->setEditText(QString());
    for (QLineEdit *e : {txtTitle[0], txtArtist[0], txtAlbum[0], txtYear[0], txtComment[0], txtOrigArtist[0],
                         txtEncodedBy[0], txtCopyright[0], txtComposer[0]})
        e->clear();
}

void frmID3::GetTag2(const QString &path)
{
    // Until the read is in the frame keeps what it shows, standing for no file.
    m_shownPath.clear();
    // Widgets may be asked only on the window's thread, so the sizes are taken here and handed to
    // the worker as values.
    const QSize thumb = images[1]->size(), cover = imgCover[0]->size();
    // Both lambdas hold the result: the first fills it on the worker, the second shows it in the
    // window. Sharing the ownership keeps it valid for whichever of them lives longer.
    auto read = std::make_shared<ShowRead>();
    m_tagRead.start(
        this, [read, path, thumb, cover](const platform::Worker &) { *read = readForShow(path, thumb, cover); },
        [this, read, path] { showRead(path, *read); });
}

// Runs on the worker and uses nothing of the window. It returns either the file's tags or the
// reason there are none.
frmID3::ShowRead frmID3::readForShow(const QString &path, QSize thumb, QSize cover)
{
    ShowRead shown;
    shown.read = TagStore::read(path);
    if (!shown.read) {
        // The failed read gives no reason itself, so the status is asked for separately. Should
        // that answer Ok, CannotOpen is reported in its place: showRead and mayChange recognise a
        // failed read by its text not being empty.
        const int why = TagStore::readStatus(path);
        shown.failure = TagStore::statusText(why != TagStore::Ok ? why : int(TagStore::CannotOpen));
        return shown;
    }
    // The thumbnails' pictures (the first six) decoded here, for both places
    // each may take: the window then finds them decoded.
    int n = 0;
    // The ++n stands last in the condition, so it counts only the pictures of stream 0 and not the
    // attributes passed over. From the seventh picture on nothing is decoded.
    for (const TagAttribute &a : shown.read->attributes)
        if (a.stream == 0 && a.type == TagAttribute::Binary && a.name == QLatin1String("WM/Picture") && ++n <= 6) {
            PictureSlot::prepare(a.bytes, thumb);
            PictureSlot::prepare(a.bytes, cover);
        }
    return shown;
}

// Puts a finished read into the window. The path, the failure and the snapshot are stored before
// takeRead, because the picture handler it sets off may take bytes from m_picturesRead. After a
// failed read the snapshot is null, and takeRead then empties the fields and pictures. The message
// comes last, when the frame already matches the file.
void frmID3::showRead(const QString &path, const ShowRead &read, bool tell)
{
    m_shownPath = path;
    m_readFailure = read.failure;
    m_picturesRead = read.read;
    takeRead(read.read.get(), true);
    if (tell && !read.failure.isEmpty())
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Read File"),
                             QStringLiteral("Could not read the tags of %1: %2.").arg(path, read.failure));
}

// Guards a change to a file. Tags and ImageAttrIndex hold attribute positions of the file shown,
// so they mean nothing for another one. GetTag2 clears m_shownPath until its read is in, which
// makes the first test fail for the file being read. A refusal is told to the user before false is
// returned.
bool frmID3::mayChange(const QString &title, const QString &path)
{
    QString why;
    if (path != m_shownPath)
        why = QStringLiteral("its tags are still being read");
    else if (!m_readFailure.isEmpty())
        why = QStringLiteral("its tags could not be read (%1)").arg(m_readFailure);
    if (why.isEmpty())
        return true;
    showFailure(title, path, why);
    return false;
}

// Fills the Current frame from a snapshot; null empties it. ReadAttributes reports each attribute
// to cTags_ReadTags, which collects them in m_read, and the boxes are set from there. With
// pictures true, a second pass loads the thumbnails and the cover. With false, the places keep
// their pictures and only the count and the cover's Tag are renewed.
void frmID3::takeRead(const TagSnapshot *read, bool pictures)
{
    nSelectedImage = 0;
    // Only this read's pictures may be deleted by position.
    ImageAttrIndex.fill(-1);
    // Set by cTags_ReadTags during the call below when the file has a picture, so it has to be
    // reset before that call.
    flgTagPicture = false;
    // The fields are gathered first and shown once: a field that reads the same is
    // not laid out again.
    m_read = id3update::ReadFields();
    if (cTags && read)
        cTags->ReadAttributes(*read, 0);   // WMA files too: reading never changes a file
    m_read.finish();
    if (pictures) {
        nImageCount = 0;
        lblImageCount->setText(QStringLiteral("0"));
        imgCover[0]->clearPicture();
        for (int n = 1; n <= 6; ++n)
            images[size_t(n)]->clearPicture();
    }
    const std::array<QWidget *, 11> fields = currentFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // The Tag is renewed even when the text is the same, since an attribute added or deleted
        // elsewhere in the file can move the index.
        setTag(fields[i], m_read.tags[i]);
        if (auto *combo = qobject_cast<QComboBox *>(fields[i])) {
            if (combo->currentText() != m_read.texts[i])
                combo->setEditText(m_read.texts[i]);   // shown as it stands, in the list or not
        } else if (auto *edit = static_cast<QLineEdit *>(fields[i]); edit->text() != m_read.texts[i]) {
            edit->setText(m_read.texts[i]);
        }
    }
    setTag(imgCover[0], QString());
    if (flgTagPicture && pictures && read) {
        // Reports each picture to cTags_ReadBinaryTags, which counts them itself. That is why
        // nImageCount was put back to 0 above.
        ReadBinariesTags(*read);
    } else if (!pictures) {
        // No picture handler runs in this case, so the count comes from the attribute read.
        nImageCount = m_read.pictures;
        lblImageCount->setText(QString::number(nImageCount));
        if (flgTagPicture)
            setTag(imgCover[0], QString::number(m_read.lastPicture));
    }
}

// The order must be that of ReadFields: takeRead pairs the entries by position, so swapping two
// here would show one field's text and Tag in the other's box.
std::array<QWidget *, 11> frmID3::currentFields() const
{
    return {txtTitle[0],      txtArtist[0],     txtAlbum[0],    txtYear[0],      txtTrack[0], txtComment[0],
            txtOrigArtist[0], txtEncodedBy[0], txtCopyright[0], txtComposer[0], cboGenre[0]};
}

// Has the pictures written out under this base name in the window's work folder. The handler takes
// each file up as it is reported and then deletes it.
void frmID3::ReadBinariesTags(const TagSnapshot &read)
{
    if (cTags)
        cTags->ExtractBinaryAttributes(read, 0, QDir(m_work.path()).filePath(QStringLiteral("tmp_cover_pic")));
}

void frmID3::cTags_ReadTags(int wIndex, const QString &sName, int, int, const QString &sType, const QString &sValue)
{
    // take answers true only for a picture attribute; every other one is just stored in m_read.
    // The flag tells takeRead that a picture pass is worth making.
    if (m_read.take(wIndex, sName, sType, sValue))
        flgTagPicture = true;
}

void frmID3::cTags_ReadBinaryTags(int wIndex, int, const QString &pwszAttribName, const QString &pwszBinFile,
                                  const QString &pwszBinMIME, const QString &pwszBinDescription, int)
{
    if (pwszAttribName != QLatin1String("WM/Picture"))
        return;
    // Counted before the file is checked. A picture whose file is refused below keeps its number,
    // so its place stays empty and the later ones do not move up.
    ++nImageCount;
    lblImageCount->setText(QString::number(nImageCount));
    // Only files the library wrote into this window's own folder are loaded or deleted.
    // One it could not write (its folder full) is taken from the tag in memory.
    const QFileInfo fi(pwszBinFile);
    // An empty file name is how a picture that could not be written arrives. There is no file to
    // check then, and the bytes come from the snapshot at the same attribute index.
    const bool inMemory = pwszBinFile.isEmpty();
    // canonicalPath resolves links on both sides, so a work folder reached through a link still
    // compares equal. The file itself must not be a link, because it could lead out of the folder.
    if (!inMemory && (!fi.isFile() || fi.isSymLink() ||
                      fi.absoluteDir().canonicalPath() != QDir(m_work.path()).canonicalPath()))
        return;
    // There are six thumbnails. Further pictures are counted but not loaded, and they get no entry
    // in ImageAttrIndex.
    if (nImageCount <= 6) {
        QByteArray bytes;
        QFile f(pwszBinFile);
        if (inMemory) {
            const auto &held = m_picturesRead;
            if (held && wIndex >= 0 && wIndex < held->attributes.size() &&
                held->attributes.at(wIndex).bytes.size() <= PictureSlot::MaxBytes)
                bytes = held->attributes.at(wIndex).bytes;
        } else if (f.size() <= PictureSlot::MaxBytes && f.open(QIODevice::ReadOnly)) {
            bytes = f.readAll();
        }
        // When the picture is above MaxBytes or its file cannot be opened, bytes is still empty
        // here and the place stays empty. Details and index are recorded all the same, since the
        // attribute does exist in the file.
        images[size_t(nImageCount)]->setPicture(bytes);
        images[size_t(nImageCount)]->setDetails({pwszBinMIME, pwszBinDescription, pictureTypeAt(wIndex)});
        // Ties the place to its attribute, so that a picture chosen by its position can be found
        // again in the file.
        ImageAttrIndex[size_t(nImageCount)] = wIndex;
    }
    // The large cover always shows the first picture.
    imgCover[0]->copyFrom(*images[1]);
    setTag(imgCover[0], QString::number(wIndex));
    nSelectedImage = 1;
    // The bytes are in memory by now, so the file is no longer needed. A seventh picture's file
    // goes too, although it was not loaded. For a picture taken from memory the name is empty and
    // nothing is removed.
    QFile::remove(pwszBinFile);
}
