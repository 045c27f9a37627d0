#pragma once
#include "net/HttpExchangeDialog.h"
#include <functional>

class MultiFrameData;
class QLabel;
class QProgressBar;

// The download window of an album picture. The editor sets G.ArtCoverParams (the picture
// id of the chosen match) and G.ID3Revision, and opens the window modally with its
// picture loader. The picture fetched from the album-art service becomes the one item of
// the list handed to the loader, typed as front cover; a failed download hands it an
// empty list. Cancel hands it nothing.
class frmAlbumArtDL : public HttpExchangeDialog {
    Q_OBJECT
public:
    // The editor's LoadArtPictures with its picture box and buttons bound.
    using PictureLoader = std::function<void(const MultiFrameData &pictures)>;

    static constexpr qsizetype MaxAnswer = 32 * 1024 * 1024;
    static constexpr int BarRange = 60000;

    explicit frmAlbumArtDL(PictureLoader loadArtPictures, QWidget *editor = nullptr);
    ~frmAlbumArtDL() override;

    QLabel *Label1;
    QProgressBar *PB;

protected:
    void SK_Connect() override;
    void SK_Error(SocketErrorEvent &e) override;
    void answerGrew() override;
    void answerReady() override;

private:
    void ArtDownloadFailed();

    PictureLoader m_load;
    QByteArray m_hostHeader;
    bool m_finished = false; // the loader has been called
};
