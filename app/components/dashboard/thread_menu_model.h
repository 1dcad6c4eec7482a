// Which entries the thread menus offer and where their panels go. Kept apart from the widgets so the
// rules can be checked without a window.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace threadmenu {

enum class Action {
    TogglePin,
    Rename,
    ManageLink,
    Leave,
    Invite,
    Delete,
    More,
    Members,
    Files,
    OpenInDocs,
    DownloadPdf,
    Share,
};

struct Entry {
    Action action;
    QString textKey;   // a text-table key, or the fixed text itself when fixedText is set
    bool fixedText = false;
    bool danger = false;
};

// The row menu of the side bar (main panel) and its "More" panel. A group's owner gets delete and
// no leave; a member leave and no delete. "Open in Docs" only where the build reaches a Google
// account (`docs`): without one it could only fail.
QList<Entry> itemMenuEntries(bool pinned, bool group, bool owner);
QList<Entry> morePanelEntries(bool group, bool docs);
// The conversation app bar's menu. A one-to-one conversation of someone else (a viewer's) offers only
// what reading allows.
QList<Entry> headerMenuEntries(bool group, bool owner, bool docs);

constexpr int kItemMenuWidth = 168;
constexpr int kItemMenuWidthWithMore = 332;
constexpr int kMorePanelWidth = 158;
constexpr int kMorePanelGap = 6;
constexpr int kHeaderMenuWidth = 190;

// The rules below are written for a left-to-right window. On a right-to-left one they run on the
// window seen in a mirror: this gives the point they take for a button at `button` (window
// coordinates), and the panels they answer are mirrored back (kit::visualRect) where they are shown,
// so a menu opens from the button toward the window's middle on either side.
QPoint ruleButtonPosition(QRect button, int windowWidth, Qt::LayoutDirection direction);

// The top-left corner of the row menu for a button at `button` (window coordinates). The panels may be
// wider than their usual widths when their labels need it (see panelWidthFor).
QPoint itemMenuPosition(QPoint button, QSize window, bool moreOpen, int mainWidth = kItemMenuWidth,
                        int moreWidth = kMorePanelWidth);
// The top-left corner of the app-bar menu.
QPoint headerMenuPosition(QPoint button, QSize window, bool group, int width = kHeaderMenuWidth);

}  // namespace threadmenu
