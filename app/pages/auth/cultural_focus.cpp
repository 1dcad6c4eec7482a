/*
 * Builds the third registration step, where the user picks cultural topics as pills and saves
 * them. Whenever the global topic list changes, rebuildTopics discards all pills and makes new
 * ones, restoring their chosen state from _tags, which alone holds the selection. sizePills
 * recomputes pill widths on each rebuild and on resizes of the page or of the topics area. The
 * finish button saves culturalFocus and goes to /app.
 */
#include "app/pages/auth/cultural_focus.h"

#include "app/components/auth/auth_stepper.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/pages/auth/auth_page_parts.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_change.h"
#include "kit/async/alive.h"
#include "kit/router/router.h"
#include "kit/widgets/svg_icon.h"
#include "kit/widgets/wrap_layout.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A frosted pill for one topic: its picture and name, filled when chosen.
class TopicPill : public QWidget {
public:
    TopicPill(::CulturalFocus topic, QString label, QWidget* parent)
        : QWidget(parent), _topic(std::move(topic)), _label(std::move(label)) {
        setObjectName(u"topic_"_s + _topic.tag);
        setAccessibleName(_label);
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        // Checked once: when the topic's icon is not among the resources, no picture is drawn and
        // the name gets its room.
        _hasIcon = QFile::exists(u":/svgs/"_s + _topic.icon);
    }
    const QString& tag() const { return _topic.tag; }
    void setChosen(bool chosen) {
        if (chosen == _chosen) return;
        _chosen = chosen;
        update();
    }
    bool chosen() const { return _chosen; }
    void setIconWidth(int w) {
        _iconWidth = std::max(12, w);
        update();
    }
    std::function<void()> onTap;

    // The width that shows the whole name beside the picture.
    int wholeWidth() const { return 20 + iconSpace() + QFontMetrics(labelFont()).horizontalAdvance(_label) + 1; }
    // The name as drawn: cut with "…" only when even a pill as wide as the card cannot hold it.
    QString shownLabel() const {
        // Uses the pill's current width less the same 20-pixel padding and icon space as
        // wholeWidth, clamped at 0 so that an unsized pill gets no negative width.
        return QFontMetrics(labelFont()).elidedText(_label, Qt::ElideRight, std::max(0, width() - 20 - iconSpace()));
    }

protected:
    QSize sizeHint() const override { return {width(), 40}; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Fires only when the release lands inside the pill, so dragging off cancels the tap.
        if (rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill(0xFC, 0xFD, 0xFE);
        if (!_chosen) fill.setAlphaF(0.2);
        // An unchosen pill is see-through: on the dark look's night sky its name is light.
        const bool lightName = AppTheme::isDark() && !_chosen;
        QPainterPath pill;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(pill, fill);
        p.strokePath(pill, QPen(QColor(0x9B, 0xBF, 0xF9, _chosen ? 255 : 90), 1));
        const QColor text = lightName ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x62, 0x71, 0x88);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QSize icon(_iconWidth, _iconWidth);
        // A topic whose picture is not among ours gives its name the room.
        const int iconSpace = this->iconSpace();
        if (_hasIcon)
            p.drawPixmap(QPointF(rtl ? width() - 10 - _iconWidth : 10, (height() - _iconWidth) / 2.0),
                         kit::SvgIcon::render(u":/svgs/"_s + _topic.icon, icon, text, devicePixelRatioF()));
        p.setFont(labelFont());
        p.setPen(text);
        const int textWidth = width() - 20 - iconSpace;
        const QString shown = shownLabel();
        // In right-to-left the text box starts at 10 and ends before the icon. For example, width
        // 160 with an 18-pixel icon leaves 160 - 20 - 26 = 114 pixels, placed at x 36 in
        // left-to-right.
        const QRectF area = rtl ? QRectF(10, 0, textWidth, height()) : QRectF(10 + iconSpace, 0, textWidth, height());
        p.drawText(area, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }

private:
    QFont labelFont() const {
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::Medium);
        return f;
    }
    int iconSpace() const { return _hasIcon ? _iconWidth + 8 : 0; }

    ::CulturalFocus _topic;
    QString _label;
    bool _chosen = false;
    bool _hasIcon = false;
    int _iconWidth = 18;
};

namespace registration {

CulturalFocus::CulturalFocus(QWidget* parent) : QWidget(parent) {
    setObjectName(u"CulturalFocus"_s);
    QVBoxLayout* column = authparts::logoColumn();
    QWidget* content = column->parentWidget();
    column->addWidget(new AuthStepper(3));
    column->addWidget(authparts::heading(dashboardText(this, u"cultural_focus"), 29, false));
    column->addWidget(authparts::subheading(dashboardText(this, u"vornix_can_drop_pieces_of_info_about_these_topics")));
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel;
    followLook(icon, [icon](bool dark) {
        icon->setPixmap(kit::SvgIcon::render(u":/svgs/cultural_interests.svg"_s, {18, 18},
                                             dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x4A, 0x55, 0x68),
                                             icon->devicePixelRatioF()));
    });
    icon->setFixedSize(18, 18);
    header->addWidget(icon);
    auto* interests = authparts::subheading(dashboardText(this, u"cultural_interests"));
    header->addWidget(interests, 1);
    column->addLayout(header);
    _topics = new QWidget;
    _topics->setObjectName(u"topics"_s);
    _topics->setAttribute(Qt::WA_TranslucentBackground);
    auto* wrap = new kit::WrapLayout(_topics, 7);
    wrap->setRowSpacing(12);
    // The filter lets sizePills react when the topics area itself changes width, not only the
    // page.
    _topics->installEventFilter(this);
    column->addWidget(_topics);
    column->addStretch(1);
    _finish = new CustomButton(dashboardText(this, u"skip_for_now"));
    _finish->setObjectName(u"CulturalFocusFinish"_s);
    _finish->setMinimumHeight(48);
    _finish->setAction([this] { return _handleFinishSetup(); });
    column->addWidget(_finish);
    authparts::frame(this, content, kCardHeightShare);
    // A change of the topic catalogue rebuilds the pills; the chosen tags carry over in _tags.
    kit::watch(this, globalCulturalFocus, [this] { rebuildTopics(); });
    rebuildTopics();
}

QString CulturalFocus::topicText(const QString& tag) const {
    for (TopicPill* p : _pills)
        if (p->tag() == tag) return p->shownLabel();
    return {};
}

QWidget* CulturalFocus::topicPill(const QString& tag) const {
    for (TopicPill* p : _pills)
        if (p->tag() == tag) return p;
    return nullptr;
}

void CulturalFocus::rebuildTopics() {
    // Deleting a child widget also removes it from the wrap layout, so the pills need no separate
    // removal.
    for (TopicPill* p : std::as_const(_pills)) delete p;
    _pills.clear();
    for (const ::CulturalFocus& topic : globalCulturalFocus().value()) {
        // A topic with a translation key shows the dictionary text; otherwise its stored name is
        // shown.
        const QString label = topic.localizedNameKey() ? dashboardText(this, *topic.localizedNameKey()) : topic.name;
        auto* pill = new TopicPill(topic, label, _topics);
        // A tag chosen before a rebuild stays chosen when it returns; a tag dropped from the
        // catalogue remains in _tags and is still saved.
        pill->setChosen(_tags.contains(topic.tag));
        const QString tag = topic.tag;
        pill->onTap = [this, tag] { _toggleTopic(tag); };
        _topics->layout()->addWidget(pill);
        _pills << pill;
    }
    sizePills();
}

bool CulturalFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _topics && event->type() == QEvent::Resize) sizePills();
    return QWidget::eventFilter(watched, event);
}

void CulturalFocus::sizePills() {
    // The pills follow the window: 37 % of its width, the picture 4 %; on a wide window two still share
    // a line of the card. A name longer than that (as many are outside English) widens its pill up to the
    // card's width rather than being cut.
    const int w = window() ? window()->width() : width();
    // Half of the topics area, less the 7-pixel gap between pills.
    const int twoPerLine = (_topics->width() - 7) / 2;
    // Example: a 1000-pixel window with a 600-pixel topics area gives min(370, 296) = 296, which
    // is above the 120 floor, so two standard pills share a line.
    const int standard = std::max(120, std::min(int(w * 0.37), twoPerLine));
    for (TopicPill* p : std::as_const(_pills)) {
        // The icon is 4 % of the window width, at most 28; setIconWidth raises anything below 12
        // to 12.
        p->setIconWidth(std::min(28, int(w * 0.04)));
        // A pill is never narrower than standard; a longer name widens it up to its wholeWidth,
        // but never past the topics area, where shownLabel then elides.
        p->setFixedWidth(std::max(standard, std::min(p->wholeWidth(), _topics->width())));
    }
}

void CulturalFocus::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    sizePills();
}

void CulturalFocus::_toggleTopic(const QString& tag) {
    // The list keeps tags in the order they were first chosen, and that is the order in which they
    // are saved.
    if (_tags.contains(tag))
        _tags.removeAll(tag);
    else
        _tags << tag;
    for (TopicPill* p : std::as_const(_pills)) p->setChosen(_tags.contains(p->tag()));
    updateButton();
}

void CulturalFocus::updateButton() {
    // With no topic chosen the button reads "skip for now"; its action is the same either way.
    _finish->setLabel(dashboardText(this, _tags.isEmpty() ? u"skip_for_now" : u"finish_setup"));
}

QCoro::Task<> CulturalFocus::_handleFinishSetup() {
    // The tags are sent as a string list; with nothing chosen, an empty list is saved.
    const QVariantMap update{{u"culturalFocus"_s, QVariant(_tags)}};
    // The page may be destroyed while the update is awaited, so alive and the guarded router
    // pointer are both checked afterwards.
    auto alive = kit::alive(this);
    QPointer<kit::Router> router = kit::Router::of(this);
    try {
        co_await AuthService::updateUser(update);
    } catch (const engine::PlatformException& e) {
        // A failure shows the platform's message, or a generic one when that is empty, and the
        // page stays open.
        if (alive) ToastService::show(this, e.message.isEmpty() ? u"Update failed"_s : e.message, std::nullopt, ToastType::error);
        co_return;
    }
    if (alive && router) router->go(u"/app"_s);
}

}  // namespace registration
