#include "main/frmDialog.h"
#include "cd/RipEvents.h"
#include "core/WebHosts.h"
#include "platform/Paths.h"
#include "recorder/SoundRecorder.h"

// The sound recorder the main window hosts: initialised at start-up (with the
// first-start wait), connected to the CD database and asked for its CD drives.

// The CD database server: WAVELORN_CDDB_SERVER (tests: "off") or the CDDB host
// setting, "host[:port]" for cddbp, "http://host[:port]" for HTTP.
static CddbServer cddbServerSetting()
{
    CddbServer server;
    QString value = qEnvironmentVariableIsSet("WAVELORN_CDDB_SERVER") ? qEnvironmentVariable("WAVELORN_CDDB_SERVER")
                                                                     : WebHosts::value("CDDB");
    value = value.trimmed();
    if (value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        server.http = true;
        value = value.mid(7);
        if (value.endsWith(QLatin1Char('/')))
            value.chop(1);
    }
    QString host;
    quint16 port = 0;
    if (value != QLatin1String("off") && WebHosts::split(value, host, port)) {
        server.host = host;
        server.port = value.contains(QLatin1Char(':')) ? port : server.http ? 80 : 8880;
    }
    server.cacheFolder = platform::joinPath(platform::privateFolder(), QStringLiteral("cddb"));
    return server;
}

void frmDialog::createRecorder()
{
    ActiveSoundRecorder1 = new SoundRecorder(this);
    ActiveSoundRecorder1->setCDDBServer(cddbServerSetting());
}

void frmDialog::recorderInit()
{
    ActiveSoundRecorder1->InitRecorder(this, 0, -1);
}

void frmDialog::recorderCDDBConnect()
{
    ActiveSoundRecorder1->CDDBConnect();
}

void frmDialog::recorderDriveCount()
{
    (void)ActiveSoundRecorder1->CDDriveCount(); // read as the start-up always has; the value is not used
}

void frmDialog::connectRecorderCdEvents()
{
    // The CD window and the extraction window call the recorder; its answers come here.
    SoundRecorder *rec = ActiveSoundRecorder1;
    connect(rec, &SoundRecorder::CDDBConnectDone, ripEvents, &RipEvents::CDDBConnectDone);
    connect(rec, &SoundRecorder::RipProgress, ripEvents, &RipEvents::RipProgress);
    connect(rec, &SoundRecorder::TrackRipped, ripEvents, &RipEvents::TrackRipped);
    connect(rec, &SoundRecorder::CDDBQueryDone, ripEvents, &RipEvents::CDDBQueryDone);
    connect(rec, &SoundRecorder::CDPictureAvailable, ripEvents, &RipEvents::CDPictureAvailable);
}
