#include "convert/OutputFormats.h"
#include "convert/frmMP3.h"
#include "convert/frmOgg.h"
#include "convert/frmSetup.h"
#include <QMenu>
#include <QRadioButton>
#include <QWidget>

OutputFormats::OutputFormats(QWidget *mainWindow, AudioConverter *converter, QObject *parent)
    : QObject(parent), m_mainWindow(mainWindow), m_converter(converter) {}
OutputFormats::~OutputFormats() = default;
void OutputFormats::setConverter(AudioConverter *c) { m_converter = c; }
void OutputFormats::FillcboFormats() {}
void OutputFormats::SetFormat(int) {}
void OutputFormats::SetOthersFormats() {}
int OutputFormats::tickedFormatNumber() const { return 0; }
QMenu *OutputFormats::mnuFormats() { return m_menu; }
QString OutputFormats::menuCaption(int) const { return {}; }
QString OutputFormats::extensionOf(int) { return {}; }
void OutputFormats::btnChangeFormat_Click() {}
void OutputFormats::UpdateSaveLable() {}
void OutputFormats::DoSaveType(int) {}
void OutputFormats::GetFolders(const QString &, const QString &) {}
QString OutputFormats::ShowDialog(const QString &) { return {}; }
void OutputFormats::BtnDir_Click() {}
void OutputFormats::cmdChangeDir_Click() {}
void OutputFormats::cmdSetOutputDir_Click() {}
void OutputFormats::mnuOutputDirectory_Click() {}
frmSetup *OutputFormats::setupWindow() {
    if (!m_setup) m_setup = new frmSetup(this, m_mainWindow);
    return m_setup;
}
frmMP3 *OutputFormats::mp3Window() { return nullptr; }
frmOgg *OutputFormats::oggWindow() { return nullptr; }
void OutputFormats::SetMP3Format() {}
void OutputFormats::UpdateMP3Format() {}
QWidget *OutputFormats::outputArea() {
    if (!m_area) m_area = new QWidget(m_mainWindow);
    return m_area;
}
QRadioButton *OutputFormats::optionOf(int) const { return nullptr; }
void OutputFormats::clearFormatChoice() {}
void OutputFormats::buildArea() {}
void OutputFormats::onOptionToggled(QRadioButton *, bool) {}
void OutputFormats::pickMenuItem(int) {}
