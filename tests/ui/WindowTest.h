#pragma once
// Helpers of the window tests.
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/Dialogs.h"

// Records what ShowMessage would show, for as long as it lives.
class MessageRecorder {
public:
    MessageRecorder() : FPrevious(SetMessageSink([this](const QString& Text) { Texts.push_back(Text); })) {}
    ~MessageRecorder() { SetMessageSink(FPrevious); }
    std::vector<QString> Texts;

private:
    TMessageSink FPrevious;
};

// What the next modal message box showed; it is closed with its "OK" button.
struct SeenBox {
    bool Seen = false;
    QString Title, Text, Buttons;
    bool ButtonIcons = false;
    Qt::TextFormat Format = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::Information;
};

inline void CatchNextMessageBox(SeenBox& Box) {
    QTimer::singleShot(0, [&Box] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        Box.Seen = true;
        Box.Title = box->windowTitle();
        Box.Text = box->text();
        Box.Format = box->textFormat();
        Box.Icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            Box.Buttons += (Box.Buttons.isEmpty() ? "" : ",") + b->text();
            Box.ButtonIcons = Box.ButtonIcons || !b->icon().isNull();
        }
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        else box->reject();
    });
}

// The process's current folder, changed for as long as it lives (the windows start there).
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& Folder) : FBefore(std::filesystem::current_path()) {
        std::filesystem::current_path(Folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(FBefore); }

private:
    std::filesystem::path FBefore;
};

inline QString Q(const std::string& Utf8) { return QString::fromStdString(Utf8); }
