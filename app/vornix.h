// The application's root view.
#pragma once

#include <QWidget>

class Vornix : public QWidget {
    Q_OBJECT
public:
    explicit Vornix(QWidget* parent = nullptr);
};
