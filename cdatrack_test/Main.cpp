/*
 * Fills a window that lists "*.cda" files and shows the track data of the selected one. The base
 * class does the browsing and calls back into FileListChange, which has LoadSelectedFile hand the
 * path to TrackInfo and then copies the reader's values into the text fields. TrackInfo is the
 * shared state: FormCreate makes it, FormClose frees it, and a null pointer means the window is
 * closed.
 */
#include "cdatrack_test/Main.h"

#include "platform/Text.h"
#include "readers/Wording.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

using tagscope::IntToStr;
using tagscope::WideToAnsi;

namespace {

const QString IconBase = QStringLiteral(":/icons/cdatrack_test");

// Each rectangle is left, top, width, height. The rows the constructor adds start at tops 208 to
// 352 and are 19 high, so the last ends at 371, inside InfoBevel, which spans 192 to 385.
const TBrowserLayout Layout{
    {601, 401},          {16, 16, 201, 19},  // DriveList
    {16, 48, 201, 129},                      // FolderList
    {232, 16, 257, 161},                     // FileList
    {504, 360, 83, 25},                      // CloseButton
    {16, 192, 473, 193},                     // InfoBevel
    {528, 168, 32, 32},                      // IconImage
};

std::string Seconds(double Value) { return tagscope::SecondsText(Value, DecimalSeparator()); }

}  // namespace

void InitApplication() { SetupApplication(QString::fromLatin1(ApplicationTitle), IconBase); }

TMainForm::TMainForm(QWidget* Parent)
    : TBrowserForm(QString::fromLatin1(ApplicationTitle), Layout, "*.cda", IconBase, Parent) {
    setObjectName(QStringLiteral("MainForm"));
    ValidFormatLabel = MakeChild<TLabel>(this, "ValidFormatLabel", {32, 208, 81, 17},
                                         QStringLiteral("Valid format:"));
    ValidFormatText = MakeChild<TEdit>(this, "ValidFormatText", {128, 208, 345, 19});
    TitleText = MakeChild<TEdit>(this, "TitleText", {128, 232, 345, 19});
    TitleLabel = MakeChild<TLabel>(this, "TitleLabel", {32, 232, 81, 17}, QStringLiteral("Title:"));
    ArtistLabel =
        MakeChild<TLabel>(this, "ArtistLabel", {32, 256, 81, 17}, QStringLiteral("Artist:"));
    ArtistText = MakeChild<TEdit>(this, "ArtistText", {128, 256, 345, 19});
    AlbumLabel = MakeChild<TLabel>(this, "AlbumLabel", {32, 280, 81, 17}, QStringLiteral("Album:"));
    AlbumText = MakeChild<TEdit>(this, "AlbumText", {128, 280, 345, 19});
    DurationText = MakeChild<TEdit>(this, "DurationText", {128, 304, 345, 19});
    DurationLabel =
        MakeChild<TLabel>(this, "DurationLabel", {32, 304, 81, 17}, QStringLiteral("Duration:"));
    TrackLabel = MakeChild<TLabel>(this, "TrackLabel", {32, 328, 81, 17}, QStringLiteral("Track:"));
    TrackText = MakeChild<TEdit>(this, "TrackText", {128, 328, 345, 19});
    PositionText = MakeChild<TEdit>(this, "PositionText", {128, 352, 345, 19});
    PositionLabel =
        MakeChild<TLabel>(this, "PositionLabel", {32, 352, 81, 17}, QStringLiteral("Position:"));
    // Must come last: FormCreate calls ClearFields, which goes through all seven edits, and those
    // pointers hold nothing usable until MakeChild has set them.
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::CloseButtonClick() { close(); }

void TMainForm::FormCreate() {
    TrackInfo = std::make_unique<TCDAtrack>();
    ClearFields();
}

// Only the reader goes; the widgets stay, so a later selection change can still arrive and is
// stopped by the null test in FileListChange.
void TMainForm::FormClose() { TrackInfo.reset(); }

void TMainForm::ClearFields() {
    for (TEdit* field :
         {ValidFormatText, TitleText, ArtistText, AlbumText, DurationText, TrackText, PositionText})
        field->SetText(QString());
}

void TMainForm::FileListChange() {
    if (!TrackInfo) return;  // the window was closed
    // Cleared before loading, so that a failed or invalid file does not leave the previous track's
    // values on screen.
    ClearFields();
    // On failure even ValidFormatText stays empty; "No" is kept for a file that loaded but is not
    // valid.
    if (!LoadSelectedFile([this](const std::string& Path) { return TrackInfo->LoadFromFile(Path); },
                          QStringLiteral("Can not read track data: ")))
        return;
    if (!TrackInfo->Valid()) {
        ValidFormatText->SetAnsiText("No");
        return;
    }
    ValidFormatText->SetAnsiText("Yes");
    TitleText->SetAnsiText(WideToAnsi(TrackInfo->Title()));
    ArtistText->SetAnsiText(WideToAnsi(TrackInfo->Artist()));
    AlbumText->SetAnsiText(WideToAnsi(TrackInfo->Album()));
    DurationText->SetAnsiText(Seconds(TrackInfo->Duration()));
    TrackText->SetAnsiText(IntToStr(TrackInfo->Track()));
    PositionText->SetAnsiText(Seconds(TrackInfo->Position()));
}
