#pragma once
// The window of cdatrack_test: a folder browser over "*.cda" files and the selected track's
// information.
#include <memory>

#include "readers/CDAtrack.h"
#include "ui/BrowserForm.h"

// The application title and the window's caption.
inline constexpr char ApplicationTitle[] = "CDAtrack Test";

// Application title, icon and font; run once the application object exists.
void InitApplication();

class TMainForm : public TBrowserForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    TLabel* ValidFormatLabel;
    TEdit* ValidFormatText;
    TEdit* TitleText;
    TLabel* TitleLabel;
    TLabel* ArtistLabel;
    TEdit* ArtistText;
    TLabel* AlbumLabel;
    TEdit* AlbumText;
    TEdit* DurationText;
    TLabel* DurationLabel;
    TLabel* TrackLabel;
    TEdit* TrackText;
    TEdit* PositionText;
    TLabel* PositionLabel;

    void CloseButtonClick() override;
    void FormCreate();
    void FileListChange() override;
    void FormClose() override;

private:
    std::unique_ptr<TCDAtrack> TrackInfo;
    void ClearFields();
    friend struct MainFormProbe;  // lets tests see that FormClose frees the reader
};
