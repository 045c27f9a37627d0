// Values the editor reads stay whole through Update File, Update Title and
// Update All: a title, artist or album that holds "; " stays one value, two
// artists stay two, in every type. A typed text splits at "; " only in the
// artist (and album artist, composer, genre). Read back by mutagen.
#include "TagEditorFixture.h"
#include "tageditor/frmUpdateAll.h"
#include <QCheckBox>

namespace {

const QStringList kOneArtist{QStringLiteral("Simon; Garfunkel")};
const QStringList kTwoArtists{QStringLiteral("Simon"), QStringLiteral("Garfunkel")};

constexpr int kOneValueRow = 1, kTwoValuesRow = 9;   // v24.mp3, two.flac (media::valueSources)

} // namespace

class WholeValues : public TagEditor {
protected:
    const QList<media::ValueSource> sources = media::valueSources();
    QStringList paths;

    void SetUp() override
    {
        TagEditor::SetUp();
        QList<std::tuple<QString, int, media::Values>> tagged;
        for (const media::ValueSource &s : sources) {
            paths << file(s.name);
            ASSERT_TRUE(media::makeAudio(paths.last(), s.codec)) << s.name.toStdString();
            tagged.append({paths.last(), s.revision,
                           {{"Love; Hate"}, s.twoArtists ? kTwoArtists : kOneArtist, {"Bookends"}}});
        }
        ASSERT_TRUE(media::tagValues(tagged));
        queue(paths);
        // Update All's picker ticks the artist and the album.
        onModal = [](QDialog *d) {
            auto *picker = qobject_cast<frmUpdateAll *>(d);
            if (!picker)
                return int(QDialog::Rejected);
            for (const char *name : {"chkArtist", "chkAlbum"})
                picker->findChild<QCheckBox *>(name)->setChecked(true);
            picker->cmdUpdate->click();
            return int(QDialog::Accepted);
        };
    }
    // Every file's values as mutagen lists them, beside what each should hold.
    void expectValues(const std::function<media::Values(int)> &expected)
    {
        const QList<media::Values> got = media::readValues(paths);
        for (int i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(sources[i].name.toStdString());
            const media::Values want = expected(i);
            EXPECT_EQ(got[i].title, want.title);
            EXPECT_EQ(got[i].artist, want.artist);
            EXPECT_EQ(got[i].album, want.album);
        }
    }
    QStringList artistsOf(int i) const { return sources[i].twoArtists ? kTwoArtists : kOneArtist; }
    // Update All from the first row, with the New frame as it stands.
    void updateAll()
    {
        select(0);
        w->Command1->click();
        EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();   // the question alone
        messages.clear();
    }
};

TEST_F(WholeValues, ReadValuesStayWholeAndOnlyATypedArtistSplits)
{
    {
        SCOPED_TRACE("Update File with only the album changed");
        for (int i = 0; i < paths.size(); ++i) {
            select(i);
            w->cmdCopyAll->click();
            type(w->txtAlbum[1], "Bridge; Water");
            w->cmdUpdate->click();
            // The window shows the title as the file holds it.
            EXPECT_EQ(w->txtTitle[0]->text(), "Love; Hate");
        }
        EXPECT_EQ(messages, QStringList());
        expectValues([this](int i) { return media::Values{{"Love; Hate"}, artistsOf(i), {"Bridge; Water"}}; });
    }
    {
        SCOPED_TRACE("Update Title with a typed title");
        for (int i = 0; i < paths.size(); ++i) {
            select(i);
            type(w->txtTitle[1], "Here; There");
            w->cmdUpdateTitle->click();
        }
        EXPECT_EQ(messages, QStringList());
        expectValues([this](int i) { return media::Values{{"Here; There"}, artistsOf(i), {"Bridge; Water"}}; });
    }
    // Update All with an artist and an album copied from one file: every file
    // gets that file's values as they are.
    for (const int from : {kTwoValuesRow, kOneValueRow}) {
        SCOPED_TRACE(from == kOneValueRow ? "Update All, one artist copied" : "Update All, two artists copied");
        if (from == kOneValueRow) {
            // The first round gave every file two artists.
            ASSERT_TRUE(media::tagValues({{paths[from], 4, {{"Here; There"}, kOneArtist, {"Bridge; Water"}}}}));
            TagStore::forget();
        }
        select(from);
        w->cmdClear->click();
        w->cmdCopyArtist->click();
        w->cmdCopyAlbum->click();
        updateAll();
        const QStringList artists = artistsOf(from);
        expectValues([&](int) { return media::Values{{"Here; There"}, artists, {"Bridge; Water"}}; });
    }
    {
        SCOPED_TRACE("Update All, typed artist and album");
        w->cmdClear->click();
        type(w->txtArtist[1], "Tom; Jerry");
        type(w->txtAlbum[1], "Cats; Mice");
        updateAll();
        expectValues([](int) { return media::Values{{"Here; There"}, {"Tom", "Jerry"}, {"Cats; Mice"}}; });
    }
}
