/*
 * Builds the page shown for a screen that has no real page yet, and ties its back control and the
 * Escape key to the router found around it. The constructor lays out a hidden back button, the
 * title, a fixed note and one selectable label for each detail line. showEvent shows the button
 * only when the router can pop. Both the button and Escape go through goBack, which pops only when
 * there is a page to go back to.
 */
#include "app/routes/placeholder_page.h"

#include "app/theme/app_theme.h"
#include "app/components/chat/chat_icon_button.h"
#include "kit/router/router.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& pageName, const QStringList& details, QWidget* parent)
    : QWidget(parent), _pageName(pageName) {
    // The object name is the page name, so the page can be looked up by it like any named QObject.
    setObjectName(pageName);
    const AppThemeData theme = AppTheme::lightTheme();
    setFocusPolicy(Qt::StrongFocus);  // Escape reaches the page
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* back = new ChatIconButton(QStringLiteral(":/svgs/chat/back.svg"), 18, QColor(0x0F131A), 33, this);
    back->setCircle(QColor(0xF1F5F9), QColor(0xE2E8F0), 1);
    back->setObjectName(QStringLiteral("back"));
    back->setAccessibleName(QStringLiteral("Back"));
    // goBack's result is dropped here: a click with nothing to pop does nothing.
    connect(back, &QAbstractButton::clicked, this, [this] { goBack(); });
    back->hide();  // only over another page, see showEvent
    _back = back;
    top->addWidget(back);
    top->addStretch(1);
    layout->addLayout(top);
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
    // Each detail line gets its own label, selectable so the text can be copied; an empty list
    // adds none.
    for (const QString& line : details) {
        auto* l = new QLabel(line, this);
        l->setFont(theme.font(12));
        l->setAlignment(Qt::AlignCenter);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }
    layout->addStretch();
}

void PlaceholderPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const kit::Router* router = kit::Router::of(this);
    // This is checked again on every show, because the page can be shown again after a pop reveals
    // it. With no router around the page, the button stays hidden.
    _back->setVisible(router && router->canPop());
    // The page takes focus when shown, so Escape arrives without a click first; this needs the
    // StrongFocus policy set in the constructor.
    setFocus(Qt::OtherFocusReason);
}

void PlaceholderPage::keyPressEvent(QKeyEvent* event) {
    // Escape is consumed only when goBack really popped; otherwise the event goes on to QWidget,
    // so an outer widget can still handle it.
    if (event->key() == Qt::Key_Escape && goBack()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PlaceholderPage::goBack() {
    kit::Router* router = kit::Router::of(this);
    // Returns false with no router or nothing below this page, so callers can fall back to other
    // handling.
    if (!router || !router->canPop()) return false;
    router->pop();
    return true;
}
