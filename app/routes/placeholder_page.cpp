#include "app/routes/placeholder_page.h"

#include "app/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& pageName, const QStringList& details, QWidget* parent)
    : QWidget(parent), _pageName(pageName) {
    setObjectName(pageName);
    const AppThemeData theme = AppTheme::lightTheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(10);
    layout->addStretch();
    auto* title = new QLabel(pageName, this);
    title->setFont(theme.font(22, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(QStringLiteral("Temporary page: this screen is not built yet."), this);
    note->setFont(theme.font(13));
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: #9BBFF9;"));
    layout->addWidget(title);
    layout->addWidget(note);
    for (const QString& line : details) {
        auto* l = new QLabel(line, this);
        l->setFont(theme.font(12));
        l->setAlignment(Qt::AlignCenter);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }
    layout->addStretch();
}
