// Headers nearly every test includes, compiled once for all test executables.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
