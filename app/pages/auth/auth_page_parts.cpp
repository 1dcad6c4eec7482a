/*
 * Supplies the widgets the sign-in pages are built from: coloured labels, the logo column, the
 * "or" divider, and the frame that places a page's content in the background card and wires Escape
 * and Back to the router. Colours go through tint, which reapplies the palette on each change of
 * look.
 */
#include "app/pages/auth/auth_page_parts.h"

#include "app/components/auth/auth_background.h"
#include "app/components/auth/blue_logo.h"
#include "app/pages/splash/tavro.h"
#include "app/theme/theme_change.h"
#include "kit/router/router.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace authparts {

void tint(QWidget* label, const QColor& light, const QColor& dark) {
    // Both WindowText and ButtonText are set, so the colour holds for plain labels and for
    // button-like widgets alike.
    followLook(label, [label, light, dark](bool isDark) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, isDark ? dark : light);
        p.setColor(QPalette::ButtonText, isDark ? dark : light);
        label->setPalette(p);
    });
}

QVBoxLayout* logoColumn() {
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new BlueLogo, 0, Qt::AlignHCenter);
    // The content widget has no parent until the caller places it; the caller reaches it through
    // column->parentWidget().
    return column;
}

QLabel* heading(const QString& text, int pixelSize, bool bold) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    // A heading that is not bold is DemiBold, never normal weight.
    f.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    label->setFont(f);
    tint(label, QColor(0x0F, 0x13, 0x1A), QColor(0xF1, 0xF5, 0xF9));
    return label;
}

QLabel* subheading(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    tint(label, QColor(0x62, 0x71, 0x88), QColor(0x94, 0xA3, 0xB8));
    return label;
}

QWidget* orDivider(const QString& text) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 4, 0, 4);
    auto line = [] {
        auto* f = new QFrame;
        f->setFrameShape(QFrame::HLine);
        // The style sheet colour tints the frame's line at low alpha.
        f->setStyleSheet(QStringLiteral("color: rgba(98, 113, 136, 70);"));
        return f;
    };
    l->addWidget(line(), 1);
    auto* label = subheading(text);
    // Kept on one line so that the two stretched rules share the remaining width equally.
    label->setWordWrap(false);
    l->addWidget(label);
    l->addWidget(line(), 1);
    return row;
}

void frame(QWidget* page, QWidget* content, double cardHeightShare, bool largeFooter) {
    auto* background = new AuthBackground(content, new Tavro(largeFooter), cardHeightShare);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(background);
    // A desktop window has no system back button: Escape (or the Back key) goes back to where the page
    // was opened from, also while a field has the focus, when there is somewhere to go back to.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
        auto* back = new QShortcut(keys, page);
        // With WidgetWithChildrenShortcut, each page's shortcut fires only while the focus is
        // inside that page, so stacked pages do not all pop at once.
        back->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(back, &QShortcut::activated, page, [page] {
            kit::Router* router = kit::Router::of(page);
            if (router && router->canPop()) router->pop();
        });
    }
}

}  // namespace authparts
