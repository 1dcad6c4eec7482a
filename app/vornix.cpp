#include "app/vornix.h"

#include <QLabel>
#include <QSvgWidget>
#include <QVBoxLayout>

Vornix::Vornix(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VornixRoot"));
    auto* layout = new QVBoxLayout(this);
    auto* logo = new QSvgWidget(QStringLiteral(":/svgs/logo.svg"), this);
    logo->setFixedSize(96, 96);
    layout->addStretch();
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addStretch();
}
