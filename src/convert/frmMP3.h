#pragma once
#include <QDialog>

class OutputFormats;

// "MP3 Encoder Options": edits the converter's MP3 settings object.
class frmMP3 : public QDialog {
    Q_OBJECT
public:
    explicit frmMP3(OutputFormats *formats, QWidget *parent = nullptr);

private:
    OutputFormats *m_formats;
};
