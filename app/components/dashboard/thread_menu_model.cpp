/*
 * Holds the pure rules behind the thread menus. They decide which entries each menu lists for a
 * given pinned, group, owner and docs combination, and where the row and app-bar panels go in the
 * window. The functions take plain values and return lists or points, so the widgets call them
 * again on each paint or click. Positions are worked out for a left-to-right window, and
 * ruleButtonPosition first turns a right-to-left button into that frame.
 */
#include "app/components/dashboard/thread_menu_model.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace threadmenu {

QList<Entry> itemMenuEntries(bool pinned, bool group, bool owner) {
    QList<Entry> entries;
    // Four keys: the pinned flag picks pin or unpin, and the group flag picks the group wording.
    const QString pinKey = pinned ? (group ? u"unpin_group"_s : u"unpin"_s) : (group ? u"pin_group"_s : u"pin"_s);
    entries.append({Action::TogglePin, pinKey});
    entries.append({Action::Rename, group ? u"rename_group"_s : u"rename"_s});
    if (group) {
        entries.append({Action::ManageLink, u"manage_group_link"_s});
        // The owner deletes the group for everyone; a member can only leave it.
        if (!owner) entries.append({Action::Leave, u"leave_group"_s});
    } else {
        entries.append({Action::Invite, u"inviteToChat"_s});
    }
    // Delete is flagged as danger and placed just before "More", which stays last.
    if (owner) entries.append({Action::Delete, group ? u"delete_group"_s : u"delete"_s, false, true});
    // "More" is shown as fixed text rather than looked up in the text table.
    entries.append({Action::More, u"More"_s, true});
    return entries;
}

QList<Entry> morePanelEntries(bool group, bool docs) {
    QList<Entry> entries;
    if (group) entries.append({Action::Members, u"members"_s});
    entries.append({Action::Files, u"files_in_chat"_s});
    if (docs) entries.append({Action::OpenInDocs, u"open_in_docs"_s});
    entries.append({Action::DownloadPdf, u"download_as_pdf"_s});
    return entries;
}

QList<Entry> headerMenuEntries(bool group, bool owner, bool docs) {
    QList<Entry> entries;
    if (group) {
        entries.append({Action::Members, u"members"_s});
        entries.append({Action::ManageLink, u"manage_group_link"_s});
        entries.append({Action::Rename, u"rename_group"_s});
    } else if (owner) {
        // Someone else's conversation opened by its link is read only: sharing (which makes it public)
        // and renaming are its owner's.
        entries.append({Action::Share, u"Share"_s, true});
        entries.append({Action::Rename, u"rename"_s});
    }
    entries.append({Action::Files, u"files_in_chat"_s});
    if (docs) entries.append({Action::OpenInDocs, u"open_in_docs"_s});
    entries.append({Action::DownloadPdf, u"download_as_pdf"_s});
    // For a group, Leave is only for members and Delete is only for the owner, so each group shows
    // exactly one of the two.
    if (group && !owner) entries.append({Action::Leave, u"leave_group"_s});
    if (owner) entries.append({Action::Delete, group ? u"delete_group"_s : u"delete"_s, false, true});
    return entries;
}

QPoint ruleButtonPosition(QRect button, int windowWidth, Qt::LayoutDirection direction) {
    if (direction != Qt::RightToLeft) return button.topLeft();
    // Mirrors the button: x becomes the distance from the window's right edge to the button's
    // right edge. For example, in a 1000 px window a 24 px button at x = 900 gives 76.
    return {windowWidth - (button.x() + button.width()), button.y()};
}

QPoint itemMenuPosition(QPoint button, QSize window, bool moreOpen, int mainWidth, int moreWidth) {
    const int width = moreOpen ? mainWidth + kMorePanelGap + moreWidth : mainWidth;
    int top = button.y() + 4;
    // The panel is assumed to be 260 px tall. Example: in a 600 px window with the button at y
    // 500, 504 + 260 overflows, so top becomes 330, and never less than 10.
    if (top + 260 > window.height()) top = window.height() - 270;
    top = std::max(top, 10);
    // The panel's right edge lands 24 px past the button's left edge. With the button at x 200, a
    // 168 px panel starts at 56, while the 332 px pair with "More" would start at -108 and is
    // clamped to 8.
    int left = button.x() - width + 24;
    if (left + width > window.width() - 12) left = window.width() - width - 12;
    left = std::max(left, 8);
    return {left, top};
}

QPoint headerMenuPosition(QPoint button, QSize window, bool group, int width) {
    // Fixed heights stand in for the panel heights when clamping; groups list more entries.
    const int height = group ? 320 : 250;
    int top = button.y() + 38;
    if (top + height > window.height()) top = window.height() - height - 10;
    top = std::max(top, 10);
    int left = button.x() - width + 33;
    if (left + width > window.width() - 12) left = window.width() - width - 12;
    left = std::max(left, 8);
    return {left, top};
}

}  // namespace threadmenu
