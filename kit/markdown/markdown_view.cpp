#include "kit/markdown/markdown_view.h"

#include "kit/markdown/markdown_picture_provider.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace kit {

MarkdownView::MarkdownView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void MarkdownView::changed() {
    updateGeometry();
    update();
    Q_EMIT contentChanged();
}

void MarkdownView::setMarkdown(const QString& text) {
    if (text == m_doc.markdown()) return;
    m_doc.setMarkdown(text);
    changed();
}

void MarkdownView::appendMarkdown(const QString& more) {
    if (more.isEmpty()) return;
    m_doc.append(more);
    changed();
}

void MarkdownView::setMarkdownStyle(const MarkdownStyle& style) {
    m_doc.setStyle(style);
    changed();
}

void MarkdownView::setPictureProvider(MarkdownPictureProvider* provider) {
    m_doc.setPictureProvider(provider);
    if (provider)
        connect(provider, &MarkdownPictureProvider::pictureChanged, this, [this] {
            m_doc.invalidateLayout();
            changed();
        });
    changed();
}

int MarkdownView::heightForWidth(int width) const { return int(std::ceil(m_doc.layout(width))); }

QSize MarkdownView::sizeHint() const {
    // The size at the width it was last laid out at. Before any layout there is no width to go
    // by, and laying out at a guessed one would only be thrown away: the layouts that hold this
    // view ask heightForWidth with the real width.
    if (m_doc.layoutWidth() > 0) return {int(m_doc.layoutWidth()), int(std::ceil(m_doc.layout(m_doc.layoutWidth())))};
    return {480, 0};
}

QSize MarkdownView::minimumSizeHint() const { return {40, 0}; }

void MarkdownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_doc.layout(width());
}

void MarkdownView::paintEvent(QPaintEvent* event) {
    m_doc.layout(width());
    QPainter p(this);
    m_doc.paint(p, event->rect());
}

void MarkdownView::selectAll() {
    m_doc.selectAll();
    update();
}

void MarkdownView::copy() const {
    const QString text = m_doc.hasSelection() ? m_doc.selectedText() : QString();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void MarkdownView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragged = false;
    m_pressPos = event->position().toPoint();
    m_anchor = m_doc.hitTest(event->position()).position;
    m_doc.clearSelection();
    update();
}

void MarkdownView::mouseMoveEvent(QMouseEvent* event) {
    const auto hit = m_doc.hitTest(event->position());
    if (m_pressed) {
        if ((event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_dragged = true;
        if (m_dragged) {
            m_doc.setSelection(m_anchor, hit.position);
            update();
        }
        return;
    }
    setCursor(!hit.link.isEmpty() || !hit.picture.isEmpty() ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void MarkdownView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (m_dragged) return;
    const auto hit = m_doc.hitTest(event->position());
    if (!hit.picture.isEmpty()) {
        if (m_onPicture) m_onPicture(hit.picture);
    } else if (!hit.link.isEmpty()) {
        if (m_onLink) m_onLink(hit.link);
    }
}

void MarkdownView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MarkdownView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("Copy"), this, [this] { copy(); });
    copyAction->setEnabled(m_doc.hasSelection());
    menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

}  // namespace kit
