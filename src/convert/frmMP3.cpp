#include "convert/frmMP3.h"
frmMP3::frmMP3(OutputFormats *formats, QWidget *parent) : QDialog(parent), m_formats(formats) {}
