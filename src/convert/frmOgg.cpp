#include "convert/frmOgg.h"
frmOgg::frmOgg(OutputFormats *formats, QWidget *parent) : QDialog(parent), m_formats(formats) {}
