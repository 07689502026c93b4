/*
 * Builds the window on top of the shared browser form and shows the properties of the selected
 * stream. The constructor places the labels and fields and then calls FormCreate, which makes the
 * one reader that later selections reuse. Each selection change empties the fields, loads the file
 * into that reader and copies its answers out as text. Closing the form frees the reader, and its
 * null pointer then turns further selection changes into no-ops.
 */
#include "mpegplus_test/Main.h"

#include "platform/Text.h"
#include "readers/Wording.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

using tagscope::IntToStr;

namespace {

const QString IconBase = QStringLiteral(":/icons/mpegplus_test");

// The info fields below are placed to fit InfoBevel: it ends at 16 + 473 = 489, and the fields end
// at 168 + 305 = 473, 16 pixels inside it.
const TBrowserLayout Layout{
    {601, 453},          {16, 16, 201, 19},  // DriveList
    {16, 48, 201, 137},                      // FolderList
    {232, 16, 257, 169},                     // FileList
    {504, 416, 83, 25},                      // CloseButton
    {16, 200, 473, 241},                     // InfoBevel
    {528, 192, 32, 32},                      // IconImage
};

}  // namespace

void InitApplication() { SetupApplication(QString::fromLatin1(ApplicationTitle), IconBase); }

TMainForm::TMainForm(QWidget* Parent)
    : TBrowserForm(QString::fromLatin1(ApplicationTitle), Layout, "*.mpc;*.mp+", IconBase, Parent) {
    setObjectName(QStringLiteral("MainForm"));
    // Label and field pairs share a row, and rows are 32 pixels apart from 216 to 408. The order
    // of creation here is not the order on screen.
    ValidHeaderLabel = MakeChild<TLabel>(this, "ValidHeaderLabel", {32, 216, 120, 17},
                                         QStringLiteral("Valid header:"));
    FileSizeLabel =
        MakeChild<TLabel>(this, "FileSizeLabel", {32, 280, 120, 17}, QStringLiteral("File size:"));
    ValidHeaderText = MakeChild<TEdit>(this, "ValidHeaderText", {168, 216, 305, 19});
    ChannelModeText = MakeChild<TEdit>(this, "ChannelModeText", {168, 248, 305, 19});
    ChannelModeLabel = MakeChild<TLabel>(this, "ChannelModeLabel", {32, 248, 120, 17},
                                         QStringLiteral("Channel mode:"));
    BitRateLabel =
        MakeChild<TLabel>(this, "BitRateLabel", {32, 344, 120, 17}, QStringLiteral("Bit rate:"));
    FrameCountLabel = MakeChild<TLabel>(this, "FrameCountLabel", {32, 312, 120, 17},
                                        QStringLiteral("Frame count:"));
    DurationLabel =
        MakeChild<TLabel>(this, "DurationLabel", {32, 408, 120, 17}, QStringLiteral("Duration:"));
    BitRateText = MakeChild<TEdit>(this, "BitRateText", {168, 344, 305, 19});
    FrameCountText = MakeChild<TEdit>(this, "FrameCountText", {168, 312, 305, 19});
    DurationText = MakeChild<TEdit>(this, "DurationText", {168, 408, 305, 19});
    FileSizeText = MakeChild<TEdit>(this, "FileSizeText", {168, 280, 305, 19});
    TypeLabel = MakeChild<TLabel>(this, "TypeLabel", {32, 376, 120, 17}, QStringLiteral("Type:"));
    TypeText = MakeChild<TEdit>(this, "TypeText", {168, 376, 305, 19});
    // Must come last: FormCreate clears the fields through the pointers set above.
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::CloseButtonClick() { close(); }

void TMainForm::FormCreate() {
    StreamInfo = std::make_unique<TMPEGplus>();
    ClearFields();
}

void TMainForm::FormClose() { StreamInfo.reset(); }

void TMainForm::ClearFields() {
    for (TEdit* field : {ValidHeaderText, ChannelModeText, FileSizeText, FrameCountText,
                         BitRateText, TypeText, DurationText})
        field->SetText(QString());
}

void TMainForm::FileListChange() {
    if (!StreamInfo) return;  // the window was closed
    // Cleared before loading, so a file that fails to load doesn't leave the previous file's
    // values on show.
    ClearFields();
    if (!LoadSelectedFile(
            [this](const std::string& Path) { return StreamInfo->LoadFromFile(Path); },
            QStringLiteral("Can not read header in the file: ")))
        return;
    // The file was read but holds no valid header, so the other fields stay empty instead of
    // showing meaningless numbers.
    if (!StreamInfo->Valid()) {
        ValidHeaderText->SetAnsiText("No");
        return;
    }
    // The namespace is needed here: inside this class the plain name ValidHeaderText finds the
    // edit field, not the function.
    ValidHeaderText->SetAnsiText(tagscope::ValidHeaderText(*StreamInfo));
    ChannelModeText->SetAnsiText(StreamInfo->ChannelMode());
    FileSizeText->SetAnsiText(tagscope::BytesText(StreamInfo->FileSize()));
    FrameCountText->SetAnsiText(IntToStr(StreamInfo->FrameCount()));
    BitRateText->SetAnsiText(tagscope::KbitText(StreamInfo->BitRate()));
    TypeText->SetAnsiText(tagscope::StreamTypeText(*StreamInfo));
    DurationText->SetAnsiText(tagscope::SecondsText(StreamInfo->Duration(), DecimalSeparator()));
}
