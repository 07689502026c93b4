#pragma once
// Message boxes, shown through one seam so that tests can record them instead.
#include <QString>
#include <functional>

// Modal box: caption = the application's display name, the text as plain text, no icon,
// one "OK" button. Returns when the user has closed it.
void ShowMessage(const QString& Text);

// While a sink is set, ShowMessage hands it the text instead of showing a box. An empty
// sink restores the box. Returns the sink that was set before.
using TMessageSink = std::function<void(const QString& Text)>;
TMessageSink SetMessageSink(TMessageSink Sink);
