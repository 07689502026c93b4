#pragma once
// The window of mpegplus_test: a folder browser over MPEGplus files and the selected
// stream's properties.
#include <memory>

#include "readers/MPEGplus.h"
#include "ui/BrowserForm.h"

// The application title and the window's caption.
inline constexpr char ApplicationTitle[] = "DEDOrede Dede";

// Application title, icon and font; run once the application object exists.
void InitApplication();

class TMainForm : public TBrowserForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    TLabel* ValidHeaderLabel;
    TLabel* FileSizeLabel;
    TEdit* ValidHeaderText;
    TEdit* ChannelModeText;
    TLabel* ChannelModeLabel;
    TLabel* BitRateLabel;
    TLabel* FrameCountLabel;
    TLabel* DurationLabel;
    TEdit* BitRateText;
    TEdit* FrameCountText;
    TEdit* DurationText;
    TEdit* FileSizeText;
    TLabel* TypeLabel;
    TEdit* TypeText;

    void CloseButtonClick() override;
    void FormCreate();
    void FileListChange() override;
    void FormClose() override;

private:
    std::unique_ptr<TMPEGplus> StreamInfo;
    void ClearFields();
    friend struct MainFormProbe;  // lets tests see that FormClose frees the reader
};
