// The platform's notice that the program came to the front or left it, as the application receives it
// (the offscreen platform sends none of its own).
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QGuiApplication>

namespace kit_test {

inline void setApplicationState(Qt::ApplicationState state) {
    QApplicationStateChangeEvent notice(state);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &notice);
}

}  // namespace kit_test
