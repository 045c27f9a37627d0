#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>

// The picture control (PV, Picy, PicCover ...): holds one picture, shows it, edits
// it and turns it into JPEG files. Windows often keep it hidden and use it only to
// convert pictures.
//
// Pictures: any type Qt reads (TIFF through the image-formats plugins), Windows
// metafiles (WMF through libwmf, EMF through libemf2svg, both drawn by Qt SVG).
// A picture larger than MaxSide on either side is scaled down as it loads; one
// larger than MaxPixels in memory is refused, and so is one of more than 32
// million pixels in any format but JPEG (which scales down as it decodes).
//
// Editing: every change (effects, crop, resize, rotations, flip, text, a picture
// opened by FileName or pasted) can be taken back by Undo. The history keeps the
// last MaxUndo pictures, fewer when they would pass MaxUndoBytes together; a
// change that fails leaves the picture and the history as they were.
//
// The effects, on each colour channel (alpha untouched):
// - AutoColorEnhance: each channel on its own is stretched so that its darkest
//   and brightest 0.5 % of pixels reach 0 and 255 (a colour cast goes).
// - AutoContrast: one stretch for all channels, from the 0.5 % points of the
//   luminance, so colours keep their hue.
// - Illusion(v): a ghost: every pixel is averaged with the pixel of the picture
//   enlarged by v * 4 % about its centre.
// - InnerBevel(width, smooth): a raised edge: a band of width pixels lightened on
//   the top and left and darkened on the bottom and right, by smooth * 4 levels at
//   the border, fading to nothing at the inner edge of the band.
// - Sharp(v): unsharp mask, p + v / 20 * (p - mean of its 3 x 3 neighbourhood).
// - Brightness(v, type): v is a percentage, 100 leaves the picture as it is.
//   Type 0 scales each channel by v / 100; type 1 adds (v - 100) * 255 / 100.
// - Contrast(v, type): each channel's distance from a pivot is scaled by v / 100;
//   the pivot is the channel's mean over the picture for type 0 (the mean stays
//   where it was, bar clipping) and mid-grey 128 for type 1.
//
// Coordinates: mouse events carry twips (15 to a pixel) within the control;
// GetMouseXpos/Ypos give the last mouse position in the control's pixels and
// GetCurrentImageXpos/Ypos the picture pixel under it (outside the picture they
// run below 0 or past the size).
class PictureViewer : public QWidget {
    Q_OBJECT
public:
    explicit PictureViewer(QWidget *parent = nullptr);

    // Where the picture is drawn: one of nine places at its own size (the grid
    // read row by row from the top left, Center 4), or scaled to fit the control.
    enum ImageAlign { LeftTop, CenterTop, RightTop, LeftCenter, Center, RightCenter,
                      LeftBottom, CenterBottom, RightBottom, Fit };

    static constexpr int MaxSide = 4096;
    static constexpr qint64 MaxPixels = 64LL * 1024 * 1024;     // 256 MB at 4 bytes a pixel
    static constexpr int MaxUndo = 16;
    static constexpr qint64 MaxUndoBytes = 512LL * 1024 * 1024;

    // --- loading and saving ------------------------------------------------------
    // Loads a picture file. False (picture emptied) when the file is missing or
    // cannot be decoded. A new start: the undo history is dropped.
    bool LoadImage(const QString &path);
    // Takes a picture from memory, the same way.
    bool LoadImageData(const QByteArray &data);
    // The file shown. Setting it loads that picture in place of the current one
    // as an undoable change; a file that gives no picture leaves everything as it was.
    QString FileName() const { return m_fileName; }
    bool setFileName(const QString &path);
    // The same with the file's picture decoded already (decode(), on a worker).
    bool setFileName(const QString &path, const QImage &decoded);
    // Saves the picture as JPEG at path followed by ".jpg", at JpgQuality. The file
    // is written beside its place and put there only when complete, so a failed save
    // leaves an existing file as it was. False when there is no picture or the
    // file cannot be written.
    bool SaveAsJpg(const QString &path);
    // The same under exactly the name given.
    bool SaveJpgAs(const QString &path);
    int JpgQuality = 90;

    // --- clipboard -----------------------------------------------------------------
    // The clipboard's picture becomes the current one (undoable); false when the
    // clipboard holds none.
    bool PasteFromClipboard();
    // Puts the current picture on the clipboard; false when there is none.
    bool CopyToClipboard();

    // --- what is shown -------------------------------------------------------------
    int Align() const { return m_align; }
    void setAlign(int align);
    QImage image() const { return m_image; }
    // Replaces the picture and drops the undo history (converters use this).
    void setImage(const QImage &image);
    bool hasImage() const { return !m_image.isNull(); }
    // Where the picture lies in the control, in the control's pixels.
    QRect pictureRect() const;

    int GetCurrentImageWidth() const { return m_image.width(); }
    int GetCurrentImageHeight() const { return m_image.height(); }
    double GetCurrentImageXpos() const;
    double GetCurrentImageYpos() const;
    double GetMouseXpos() const { return m_mouse.x(); }
    double GetMouseYpos() const { return m_mouse.y(); }

    // --- editing: each returns false (nothing changed) when it cannot run ----------
    // Keeps the rectangle's part of the picture (the rectangle is cut to the picture).
    bool Crop(int left, int top, int width, int height);
    // Scales the picture to exactly that size; sizes below 1 or a picture past
    // MaxPixels are refused.
    bool Resize(int newWidth, int newHeight);
    bool Rotate90();    // clockwise
    bool Rotate180();
    bool Rotate270();
    // vertically false mirrors left to right, true top to bottom.
    bool Flip(bool vertically);
    bool Undo();
    int undoSteps() const { return int(m_history.size()); }
    // Counts every change of the picture (Undo and setImage included).
    quint64 revision() const { return m_revision; }

    bool AutoColorEnhance();
    bool AutoContrast();
    bool Illusion(int16_t value);
    bool InnerBevel(int16_t width, int16_t smooth);
    bool Sharp(int16_t value);
    bool Brightness(int16_t value, int16_t type);
    bool Contrast(int16_t value, int16_t type);

    // --- text ------------------------------------------------------------------------
    // The look of the next drawn text. TextColor is a Windows colour value
    // (0x00BBGGRR); TextSize is in points (at 96 pixels to the inch).
    int32_t TextColor = 0;
    QString TextFont;
    int16_t TextSize = 12;
    bool TextBold = false;
    // Each draws text with its top-left corner at picture pixel (x, y), one undo step.
    bool DrawText(int16_t x, int16_t y, const QString &text);
    // With a shadow in shadowColor (Windows colour) below and right of the text.
    bool DrawShadowText(int32_t x, int32_t y, const QString &text, int32_t shadowColor);
    // Embossed and see-through: the picture shows through the letters.
    bool DrawWaterMarkText(int32_t x, int32_t y, const QString &text);

    static QColor fromWindowsColor(int32_t value);
    static int32_t toWindowsColor(const QColor &color);

    // --- decoding without a control -------------------------------------------------
    // Decodes a picture with the limits; a null image when it cannot.
    static QImage decode(const QString &path);
    static QImage decodeData(const QByteArray &data);
    // Decodes a picture for showing at about that size: a JPEG comes out at the
    // nearest smaller size its decoder can give cheaply (at least 9/10 of it),
    // a picture more than twice as large is scaled to it. Null when it cannot.
    static QImage decodeScaled(const QByteArray &data, QSize size);
    // A picture as JPEG bytes at that quality (a transparent one onto white);
    // empty when it cannot be encoded.
    static QByteArray jpegData(const QImage &image, int quality);

signals:
    // button: 1 left, 2 right, 4 middle; shift: 1 Shift, 2 Ctrl, 4 Alt; x, y in twips.
    void MouseDown(int button, int shift, double x, double y);
    void MouseMove(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);
    // The focus went to another control of the window (not to a popup or another window).
    void FocusLost();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    // Makes next the picture, keeping the present one for Undo. A null next fails.
    bool change(const QImage &next);
    bool drawTextStyled(int x, int y, const QString &text, int style, int32_t shadowColor);
    void emitMouse(QMouseEvent *e, int kind);

    QImage m_image;
    QString m_fileName;
    int m_align = Fit;
    QPointF m_mouse;
    std::deque<QImage> m_history;
    quint64 m_revision = 0;
};
