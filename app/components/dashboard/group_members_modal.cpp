/*
 * Builds the group members dialog: a scrolling list with one row per member id, and a primary
 * button that copies the group's invitation link. Each MemberRow shows a fallback name at once,
 * then reads the member's users document and redraws its name and avatar when that document
 * exists. The copy button stays disabled until loadLink has read the link state, filled a shared
 * string and shown or hidden the button. The button's action reads that string only when pressed.
 */
#include "app/components/dashboard/group_members_modal.h"

#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/group_link_actions.h"
#include "app/components/form/custom_button.h"
#include "app/services/group_chat_service.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/services/signed_in_user.h"
#include "app/services/storage_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/invite_links.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/cached_network_image.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScroller>

#include <memory>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

namespace {

// The member's initial on the brand circle, with the picture laid over it once it has loaded.
class MemberAvatar : public QWidget {
public:
    static constexpr int kRadius = 18;
    explicit MemberAvatar(QWidget* parent) : QWidget(parent), _photo(new kit::CachedNetworkImage(this)) {
        // A radius of 18 gives a 36-pixel square, and the photo covers it with the same rounding.
        setFixedSize(2 * kRadius, 2 * kRadius);
        _photo->setGeometry(rect());
        _photo->setRadius(kRadius);
        _photo->setPlaceholder(kit::CachedNetworkImage::Placeholder::None);
        // A failed load draws nothing, so the initial on the blue circle shows through.
        _photo->setErrorLook(Qt::transparent, Qt::transparent, 0);
        _photo->hide();
        QObject::connect(_photo, &kit::CachedNetworkImage::stateChanged, this, [this](kit::CachedNetworkImage::State s) {
            // The photo is visible only in the Ready state; while loading or after an error only
            // the letter shows.
            _photo->setVisible(s == kit::CachedNetworkImage::State::Ready);
        });
    }
    // The picture is the member's own choice of address: loaded only from this installation's storage,
    // as a message's media is; never an outside address (every member opening the list would call it),
    // a file: address or a path of the viewer's disk.
    void set(const QString& name, const QString& photoUrl) {
        // An empty name gives "U" and "alice" gives "A". A name that starts with a surrogate pair
        // keeps both code units, so its first character is not split.
        _letter = name.isEmpty() ? u"U"_s : name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1).toUpper();
        // An address that fails the check never reaches setSource, and the letter alone is drawn.
        if (StorageService::isOwnDownloadUrl(photoUrl)) _photo->setSource(photoUrl);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(AppTheme::kBrandBlue));
        p.drawEllipse(rect());
        QFont f = font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, _letter);
    }

private:
    kit::CachedNetworkImage* _photo;
    QString _letter = u"U"_s;
};

// One member: the profile is read once; until it arrives the row shows the fallback name.
class MemberRow : public QWidget {
public:
    MemberRow(const QString& memberId, const QString& ownerId, bool isDark, QWidget* parent)
        : QWidget(parent), _id(memberId), _self(memberId == signedInUserId()) {
        setObjectName(u"MemberRow"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(12);
        _avatar = new MemberAvatar(this);
        row->addWidget(_avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        _name = new QLabel(this);
        _name->setObjectName(u"MemberName"_s);
        _name->setTextFormat(Qt::PlainText);
        QFont nf = _name->font();
        nf.setPixelSize(14);
        nf.setWeight(QFont::Medium);
        _name->setFont(nf);
        _name->setStyleSheet(isDark ? u"color: #F1F5F9;"_s : u"color: #0F172A;"_s);
        texts->addWidget(_name);
        QStringList labels;
        // One row can carry both labels, joined by a bullet: the signed-in owner shows "you •
        // admin" texts. With neither label the line is hidden.
        if (_self) labels << dashboardText(parent, u"you");
        if (memberId == ownerId) labels << dashboardText(parent, u"admin");
        _labels = new QLabel(labels.join(u" • "_s), this);
        _labels->setObjectName(u"MemberLabels"_s);
        _labels->setTextFormat(Qt::PlainText);
        _labels->setVisible(!labels.isEmpty());
        QFont lf = _labels->font();
        lf.setPixelSize(12);
        _labels->setFont(lf);
        _labels->setStyleSheet(isDark ? u"color: #94A3B8;"_s : u"color: #627188;"_s);
        texts->addWidget(_labels);
        row->addLayout(texts, 1);
        // The fallback name is shown before the profile read starts, so a missing or unreadable
        // profile leaves it in place.
        showProfile(QVariantMap());
        kit::detach(load());
    }

private:
    void showProfile(const QVariantMap& profile) {
        const QString name = GroupMembersModal::displayName(profile, _self, dashboardText(this, u"you"),
                                                            dashboardText(this, u"member"));
        _name->setText(name);
        _avatar->set(name, profile.value(u"photoURL"_s).toString());
    }
    QCoro::Task<> load() {
        auto alive = kit::alive(this);
        try {
            // The profile is read from users/ followed by the member id. A document that does not
            // exist keeps the fallback, as does a row destroyed during the read.
            const fs::DocumentSnapshot doc = co_await fs::FirebaseFirestore::instance().doc(u"users/"_s + _id).get();
            if (alive && doc.exists()) showProfile(doc.data());
        } catch (...) {
            // No readable profile: the fallback name stays.
        }
    }

    QString _id;
    bool _self;
    MemberAvatar* _avatar;
    QLabel* _name;
    QLabel* _labels;
};

// The link the members dialog copies: the stored one; none while the link is deleted.
QCoro::Task<> loadLink(QPointer<ChatDialogFrame> frame, QString threadId, QString ownerId, std::shared_ptr<QString> link) {
    try {
        const auto state = co_await GroupChatService::linkState(ownerId, threadId);
        // frame is a QPointer, so a dialog closed during the read is left alone.
        if (!frame) co_return;
        *link = groupInviteLink(state.code, ownerId);
        // The button is enabled in every state; a deleted link hides it instead.
        frame->primaryButton()->setDisabled(false);
        frame->primaryButton()->setVisible(!state.deleted);
    } catch (...) {
        // On failure the button stays disabled, and the shared link stays empty.
        const QString error = kit::Error::current().text();
        if (frame) ToastService::show(frame, error, std::nullopt, ToastType::error);
    }
}

}  // namespace

QString GroupMembersModal::displayName(const QVariantMap& profile, bool isSelf, const QString& youText,
                                       const QString& memberText) {
    // {displayName: "", name: "Bo"} gives "Bo". An empty map gives youText for the signed-in user
    // and memberText for anyone else.
    for (const QString& key : {u"displayName"_s, u"name"_s}) {
        const QString v = profile.value(key).toString();
        if (!v.isEmpty()) return v;
    }
    return isSelf ? youText : memberText;
}

QCoro::Task<> GroupMembersModal::show(QWidget* context, QString threadId, QString ownerId, QStringList memberIds, bool isDark) {
    // An empty member list still shows one row, for the signed-in user.
    if (memberIds.isEmpty()) memberIds = {signedInUserId()};
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, u"members"), dashboardText(ctx, u"group_members_desc"),
                                          dashboardText(ctx, u"copy_group_chat_link"), isDark, ctx);
        frame->setObjectName(u"GroupMembersModal"_s);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(u"MembersList"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget;
        list->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (qsizetype i = 0; i < memberIds.size(); ++i) {
            // A 1-pixel separator goes between rows, never before the first.
            if (i > 0) {
                auto* line = new QFrame(list);
                line->setFixedHeight(1);
                line->setStyleSheet(isDark ? u"background: #1E293B;"_s : u"background: #EEF2F6;"_s);
                column->addWidget(line);
            }
            // Rows get ctx as parent for their text lookups; adding them to the layout moves them
            // into list.
            column->addWidget(new MemberRow(memberIds.at(i), ownerId, isDark, ctx));
        }
        column->addStretch(1);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
        // At most 70 % of the window's height for the whole dialog; the list takes what is left.
        const int windowHeight = ctx && ctx->window() ? ctx->window()->height() : 800;
        // An 800-pixel window gives int(560) - 260 = 300 pixels at most; a window of 542 pixels or
        // less gets the floor of 120.
        scroll->setMaximumHeight(std::max(120, int(windowHeight * 0.7) - 260));
        // The minimum is 53 pixels per member, capped by the maximum: 3 members ask for 159
        // pixels, and an 800-pixel window caps that at 300.
        scroll->setMinimumHeight(std::min<int>(memberIds.size() * 53, scroll->maximumHeight()));
        frame->addContent(scroll);
        // The members' link is the one the thread stores (its id until the link is reset); a deleted
        // link offers nothing to copy.
        CustomButton* copy = frame->primaryButton();
        copy->setDisabled(true);
        // The shared string lets the action, created now, read the link that loadLink fills later.
        // Until then the string is empty and the button disabled.
        auto link = std::make_shared<QString>();
        // A successful copy shows the copied toast and closes the dialog.
        copy->setAction([frame, link] { return group_links::copyLink(frame, *link, u"group_chat_link_copied"_s, true); });
        kit::detach(loadLink(frame, threadId, ownerId, link));
        return frame;
    };
    co_await ModalService::show(context, build, 440);
}
