// Connects the bubbles' read-aloud action to ReadAloudService: the menu entry starts a reading, the
// ring, pause and play follow the service, and a change reaches only the bubbles of the messages it
// concerns (the one read before and the one read now).
#pragma once

#include <QString>

class ReadAloudAction {
public:
    static void install();
    // 0 none, 1 generating, 2 playing, 3 paused: what a bubble of the message shows.
    static int readingState(const QString& chatId);
};
