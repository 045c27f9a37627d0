#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

// The program-wide values every window shares. One instance, G, lives for the
// whole run; the main window loads and saves the stored ones (Settings.h).
// Flags are 16-bit integers as the settings files keep them: most hold 1/0,
// flgConverting and flgLoaded hold True (-1) / False (0).
struct ProgramValues {
    // Folders
    QString OutputFolder;        // where converted and ripped files go
    QString SavedOutputFolder;   // the folder the user chose (mirror mode edits OutputFolder)
    QString DefaultAudioFolder;
    QString LastInputFolder;
    QString LyricsFolder;
    QString ExportFolder;        // the splitter's save folder (not stored)
    QString AppPath;             // the program folder, no trailing separator

    // Output format
    int16_t OutputFormat = 3;    // 1 WMA .. 19 A-LAW, 3 MP3
    QString FormatName;          // e.g. "MP3"
    QString SaveFormatName;

    // Run-time flags
    int16_t flgConverting = 0;
    int16_t flgStepDone = 0;
    int16_t flgRipConvert = 0;
    int16_t flgDataCD = 0;
    int16_t flgMessageNo = 0;    // 0 OK, 1 Cancel
    int16_t flgAudioFolderDlg = 0;
    int16_t flgExportDirDlg = 0;
    int16_t flgRecorderReady = 0;
    int16_t flgLoaded = 0;
    int16_t flgStartGuide = 0;
    int16_t flgVersionPending = 0;
    int16_t flgPictureCopied = 0;
    int16_t BurnStage = 0;
    int16_t flgPlaying = 0;      // True (-1) while a deck plays
    int16_t flgFromCD = 0;       // the wizard rips a CD instead of converting files
    int16_t flgFromGuide = 0;    // the wizard is (or was last) running
    int16_t GuideStep = 0;       // the wizard's step shown, 1..5

    // The album in hand
    QString CurrentArtist, CurrentAlbum, CurrentYear, CurrentComment, CurrentGenre;
    int16_t CurrentGenreID = 0;
    std::array<QString, 101> TrackNames;
    std::array<QString, 101> TrackArtists;
    std::array<int16_t, 151> TrackOfRow{};    // CD track number of each ripped row, at row + 1
    std::array<QString, 101> RipFileNames;    // file name (no extension) chosen per ripped track

    // CD burning
    int16_t flgMakeCDOK = 0;     // the Make CD window's answer: True (-1) after Done

    // CD ripping: what the CD window and the extraction window hand the main window
    int16_t flgRipStarted = 0;       // Go was pressed in the extraction window
    int16_t flgRipCancelled = 0;     // the extraction was cancelled
    int16_t flgRipCancelPending = 0; // a cancelled rip's TrackRipped is still to come
    int16_t flgCDDBNames = 0;        // the CD database named the tracks: files are named from it
    int16_t RipTotalTracks = 0;
    int32_t RipPercent = 0;          // the track being ripped, 0..100
    int16_t TitleSplitChoice = 1;    // frmSplit: 1 split off artists, 2 drop the first part, 3 leave
    int16_t flgVariousArtists = 0;   // TrackArtists holds each track's artist
    int16_t flgCoverReady = 0;       // an album picture is at hand
    bool flgCDReady = false;         // the CD database answered a connect
    int16_t CDDBRetries = 0;         // CD-database answers without data since the last message
    std::array<QString, 25> MoreInfo; // the extra tag fields of this rip

    // Browser and search hand-over
    QString SearchText;
    int16_t BrowserPage = 0;
    QString CurrentPageURL;      // the address the browser shows, offered to its favourites
    QString ChosenFavouriteURL;  // the favourite the user opened; empty when none
    int16_t flgEditCapture = 0;  // True (-1) while the cover image editor runs on a screen capture
    QString TagEditorExtension = ".mp3";

    // Track information: the main window's genre names (0 to 125 filled) and the
    // hand-over of the cover searches to the advanced tag editor
    std::array<QString, 201> GenreNames;
    int16_t CoverSearchMode = 0;     // 0 tag editing, 1 CD window's search, 2 main window's search, 3 cover delivered
    int16_t CoverSearchTracks = 0;   // titles in TrackNames the search lists

    // Online lookup of the advanced tag editor
    uint8_t ID3Revision = 3;         // ID3v2 revision of the file in the advanced tag editor's panel
    bool flgDoLookup = false;        // the exchange window queries; false: it only says "Data not found."
    bool flgLookupOK = false;        // the last modal lookup step succeeded
    QByteArray LookupResult;         // body of the last good answer, still UTF-8 and entity-encoded
    double LookupDuration = 0;       // seconds, of the file shown in the editor
    double LookupBitrate = 0;        // bits per second, of the same file
    QString ArtCoverParams;          // picture id of the chosen match
    bool flgArtPending = false;      // the chosen match names a picture

    // Tag editor: the Update All picker's choices (1 leaves that field alone in Update
    // File) and its cancel; the tag strings the tag fields dialog and the audio editor
    // share
    int16_t flgSkipTrack = 0, flgSkipYear = 0, flgSkipAlbum = 0, flgSkipArtist = 0, flgSkipComment = 0,
            flgSkipGenre = 0, flgSkipOrigArtist = 0, flgSkipEncodedBy = 0, flgSkipCopyright = 0,
            flgSkipComposer = 0, flgSkipCovers = 0;
    int16_t flgUpdateAllCancel = 0;
    QString TagTitle, TagAlbum, TagArtist, TagComment, TagYear, TagTrack, TagGenre;

    // Lyrics editor hand-over: the file it opens at once (emptied once used); the
    // words of its first search are SearchText
    QString LyricsFile;

    // Config.dat
    std::array<int16_t, 27> FileTypeFilter{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int16_t flgNoWMAReminder = 0;
    int16_t MP2Bitrate = 320;
    int16_t flgDoneSound = 1;
    int16_t flgDate = 1;
    int16_t flgTime = 1;
    int16_t SetupFlag = 1;
    int16_t WindowHeight = 0;
    int16_t flgViewType = 0;
    int16_t ConvAACQuality = 100;
    int16_t flgSkipIDForm = 1;
    int16_t flgM4APhoto = 1;
    int32_t NormValue = 100;
    int32_t AmpValue = 24;
    int32_t FadeInValue = 2;
    int32_t FadeOutValue = 2;
    int16_t flgNormalise = 0, flgAmplify = 0, flgFadeIn = 0, flgFadeOut = 0;
    int16_t flgCropEnd = 0, flgCropStart = 0;
    int16_t flgExtraEnable = 0;
    int32_t RipMP3Bitrate = 128;
    int32_t RipMP3MaxVBR = 128;
    int16_t RipMP3VBR = 1;
    int32_t RipMP3VBRQuality = 0;
    int32_t RipWMAFormat = 28;
    int16_t flgRipOGGQuality = 1;
    int32_t RipOGGMode = 50;
    int32_t RipOGGBitrate = 128;
    int32_t RipOGGQuality = 50;
    int32_t RipAPELevel = 0;
    int16_t flgDirectRipping = 0;
    int32_t RipWMACodec = 0;
    int16_t flgQuickRipperSeen = 0;
    int16_t RipFolderMode = 1;
    std::array<int16_t, 5> RipNameParts{1, 1, 0, 0, 0};
    int16_t flgAddPhoto = 0;
    int32_t CoverPicSize = 150;
    int16_t flgContinuous = 0;
    int16_t flgBatch = 1;
    int16_t flgAutoFade = 0;
    int16_t LastWindowState = 0;   // 0 normal, 1 minimised, 2 maximised
    int16_t EQBoost = 4;
    QString SelectDrive;
    int16_t IgnoreIndex = 2;
    int16_t flgMirror = 0;
    int16_t flgContinueOnError = 1;
    int16_t Volume = 50;
    int16_t flgLyricsOn = 1;
    int16_t LyricsSize = 8;
    int16_t BigLyricsSize = 12;
    int16_t flgLyricsBold = 1;
    int16_t flgBigLyricsBold = 0;
    int16_t flgCheckUpdates = 1;
    int16_t CDDriveIndex = 0;
    int16_t flgAutoScroll = 1;

    // AACConfig.dat
    int32_t ConvAACFreq = 44100;
    int32_t ConvAACBitrate = 128;
    int16_t ConvAACChannels = 2;
    int16_t ConvAACBits = 16;

    // MConfig.dat: the MP3 encoder values, in file order
    int32_t LameBitrate = 0, LameFrequency = 0, LameVbrMethod = 0, LameVbrQuality = 0,
            LameMaxVbrBitrate = 0, LameATHControl = 0, LameChannels = 0, LameAbrBitrate = 0,
            LameQuality = 0, LameISOCompliance = 0, LameShortBlocks = 0, LameBitReservoir = 0,
            LameBlockTypes = 0, LameCRC = 0, LameEmphasis = 0, LameExtra1 = 0, LameExtra3 = 0,
            LameVbrHeader = 0, LameISOCompliance2 = 0, LameExtra2 = 0, LameExtra4 = 0,
            LameTab = 0, LamePreset = 0, LameAbrValue = 0, LameChannelMode = 0;
    int16_t flgSameFolder = 0;
    int16_t FreqIndex = 6;
    int16_t ChannelsIndex = 2;
    int16_t VistaAnswer = 0;       // 0 not asked, 1 yes, 2 no

    // MoreInfo.dat
    std::array<QString, 25> MoreInfoSaved;

    // Not stored: start-up sets them every run
    int16_t ScopePreset = 1, ScopePresets = 17, ScopeWidth = 2, ScopeAutoChange = 1;
    int16_t ScopeType = 1, ScopeShape = 1, ScopeShowBack = 1;
    int32_t ScopePeakColour = 16777215, ScopeBackColour = 13619151, ScopeLineColour = 8421376;
    int32_t ExportRate = 44100;
    int16_t ExportChannels = 2, ExportBits = 16;
    QString ExportType = "MP3";
    double CDCapacity = 732954624.0;
    int32_t G726Bits = 4;
    int32_t G723Bits = 3;
    float ProgressScale = 29.0f;
    int32_t Frequency = 44100;
    int32_t Channels = 2;
    int32_t ConvertStartPercent = 0;
    int32_t ConvertEndPercent = 100;
    int32_t flgBack = 1;
    int16_t flgConvert = 0;
    QStringList SpeedPitchFiles{QString()}, SpeedPitchSpeeds{QString()}, SpeedPitchPitches{QString()};

    // Player effects: the equaliser (EQBoost is Config.dat's), the memorised
    // speeds and pitches (entries 1..SpeedPitchCount above), the history and
    // the favourites. Player files keep them (player/PlayerFiles.h).
    int16_t flgEQOn = 0;
    int16_t EQPreset = 0;                                     // 16 is Custom
    std::array<std::array<int16_t, 18>, 17> EQPresets{};      // (preset, band) gains
    std::array<QString, 17> EQPresetNames;
    std::array<int32_t, 18> EQFrequencies{};
    std::array<int16_t, 18> EQSliderValues{};                 // negated gains (positive cuts)
    int32_t SpeedPitchCount = 0;
    std::array<QString, 101> Last100Files, Last100Texts;      // slot 0 newest
    int16_t Last100Count = 0;                                 // last slot in use; -1 empty
    QStringList FavFiles{QString()}, FavTexts{QString()};     // slots 1..FavCount
    int16_t FavCount = 0;
    int16_t flgShowFavs = 0;                                  // the history window shows the favourites
    int16_t flgQueueWasEmpty = 0;                             // -1: the queue was empty as it opened

    // The splitter: its table of stored splits (slots 0..100, splits in 1..SplitCount,
    // texts as the window shows them), the format dialog's cancel (-1) and the fields
    // of "Save Complete File". None is stored.
    std::array<QString, 101> SplitBegin, SplitEnd, SplitDuration, SplitTitle, SplitArtist, SplitAlbum,
        SplitTrack, SplitGenre;
    int16_t SplitCount = 0;
    int16_t flgExportCancel = 0;
    QString ExportTitle, ExportAlbum, ExportArtist, ExportTrack, ExportGenre;
};

// The one instance.
extern ProgramValues G;

// A screen capture's hand-over to the cover image editor: the picture is on the clipboard;
// the editor opens modally with flgEditCapture True and takes it from there. The editor's
// part of the program installs the opener; until it does, a capture stays on the clipboard.
void EditScreenCapture();
void setCoverEditorOpener(std::function<void()> open);

// The rate that FreqIndex stands for; any index outside 0..7 gives 44100.
int32_t frequencyFromIndex(int index);
// The channels that ChannelsIndex stands for: 1 mono, anything else stereo.
int32_t channelsFromIndex(int index);
