#pragma once
#include <QDialog>

class OutputFormats;

// "Ogg Vorbis Option": how the converter encodes Ogg Vorbis output.
class frmOgg : public QDialog {
    Q_OBJECT
public:
    explicit frmOgg(OutputFormats *formats, QWidget *parent = nullptr);

private:
    OutputFormats *m_formats;
};
