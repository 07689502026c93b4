#include "ui/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {
TMessageSink& Sink() {
    static TMessageSink sink;
    return sink;
}
}  // namespace

void ShowMessage(const QString& Text) {
    if (Sink()) {
        Sink()(Text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), Text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

TMessageSink SetMessageSink(TMessageSink NewSink) {
    TMessageSink old = std::move(Sink());
    Sink() = std::move(NewSink);
    return old;
}
