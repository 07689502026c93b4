#pragma once
// The file list of a folder browser: the plain files of one folder that a mask matches.
#include <QListView>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tagscope {
// An open folder listing, closed on every way out of the scope that holds it.
struct CloseFolder {
    void operator()(DIR* Folder) const { closedir(Folder); }
};
using FolderHandle = std::unique_ptr<DIR, CloseFolder>;
}  // namespace tagscope

// The patterns of a mask: separated by ";", blanks around each removed, empty ones dropped.
std::vector<std::string> SplitMask(std::string_view Mask);

// "*" matches any run of characters, "?" one character; letters compare without regard to
// ASCII case. "*.*" matches every name, as on the desktop it stands in for.
bool MatchesPattern(std::string_view Name, std::string_view Pattern);

// The order of names in the lists: without regard to ASCII case, equal names in byte order.
bool NameLess(const std::string& A, const std::string& B);

// The names in Folder that one of Patterns matches: plain files (a link counts when it leads
// to one), not hidden (no leading "."), sorted by NameLess. No patterns match every file.
// An unreadable folder gives no names.
std::vector<std::string> ReadFileNames(const std::string& Folder,
                                       const std::vector<std::string>& Patterns);

class TFileListModel;

// Filled synchronously whenever the folder or the mask changes; after each refill no file is
// selected and Changed is raised once. Changed is also raised on every change of selection.
class TFileListBox : public QListView {
    Q_OBJECT
public:
    explicit TFileListBox(QWidget* Parent = nullptr);

    const std::string& Mask() const { return FMask; }
    void SetMask(const std::string& Mask);
    // The folder as 8-bit path (the file system's bytes).
    const std::string& Directory() const { return FDirectory; }
    void SetDirectory(const std::string& Folder);
    void Refill();

    int Count() const;
    const std::string& Item(int Row) const;
    int ItemIndex() const;       // the selected row, -1 when none
    void SetItemIndex(int Row);  // -1 clears the selection
    // The selected file's full path: folder + "/" + name ("/" not doubled), or "".
    std::string FileName() const;

signals:
    void Changed();

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TFileListModel* FModel;
    std::string FMask;
    std::vector<std::string> FPatterns;
    std::string FDirectory;
};
