/*
 * Checks the thread menu model. It covers the order of entries in the row menu, its More panel and
 * the conversation header menu for each flag combination, shows that only deleting is styled as
 * danger, and checks where each menu's top-left corner lands once kept inside the window. The
 * placement expectations are written as sums, so the menu widths, offsets and margins can be read
 * off the cases.
 */
#include "app/components/dashboard/thread_menu_model.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;
using namespace threadmenu;

namespace {

// Compares entries by text key only, so the cases pin presence and order, not actions or styling.
QStringList keys(const QList<Entry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.textKey;
    return out;
}

struct EntriesCase {
    const char* name;
    QList<Entry> entries;
    QStringList expected;
};

class MenuEntries : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(MenuEntries, InOrder) { EXPECT_EQ(keys(GetParam().entries), GetParam().expected); }

// As the case names show, itemMenuEntries takes pinned, group and owner, and group owners delete
// while members leave. morePanelEntries takes group and docs: members appear only for groups, and
// open_in_docs only with docs. headerMenuEntries takes group, owner and docs. A one-to-one owner
// gets Share, rename and delete, and "More" always ends a row menu.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuEntries,
    ::testing::Values(
        EntriesCase{"rowGroupPinnedOwner", itemMenuEntries(true, true, true),
                    {u"unpin_group"_s, u"rename_group"_s, u"manage_group_link"_s, u"delete_group"_s, u"More"_s}},
        EntriesCase{"rowOneToOne", itemMenuEntries(false, false, true),
                    {u"pin"_s, u"rename"_s, u"inviteToChat"_s, u"delete"_s, u"More"_s}},
        EntriesCase{"rowOneToOnePinned", itemMenuEntries(true, false, true),
                    {u"unpin"_s, u"rename"_s, u"inviteToChat"_s, u"delete"_s, u"More"_s}},
        EntriesCase{"rowGroupOwner", itemMenuEntries(false, true, true),
                    {u"pin_group"_s, u"rename_group"_s, u"manage_group_link"_s, u"delete_group"_s, u"More"_s}},
        EntriesCase{"rowGroupMember", itemMenuEntries(false, true, false),
                    {u"pin_group"_s, u"rename_group"_s, u"manage_group_link"_s, u"leave_group"_s, u"More"_s}},
        EntriesCase{"moreGroup", morePanelEntries(true, true),
                    {u"members"_s, u"files_in_chat"_s, u"open_in_docs"_s, u"download_as_pdf"_s}},
        EntriesCase{"moreOneToOne", morePanelEntries(false, true),
                    {u"files_in_chat"_s, u"open_in_docs"_s, u"download_as_pdf"_s}},
        EntriesCase{"moreWithoutDocs", morePanelEntries(true, false),
                    {u"members"_s, u"files_in_chat"_s, u"download_as_pdf"_s}},
        EntriesCase{"headerGroupOwner", headerMenuEntries(true, true, true),
                    {u"members"_s, u"manage_group_link"_s, u"rename_group"_s, u"files_in_chat"_s,
                     u"open_in_docs"_s, u"download_as_pdf"_s, u"delete_group"_s}},
        EntriesCase{"headerGroupMember", headerMenuEntries(true, false, true),
                    {u"members"_s, u"manage_group_link"_s, u"rename_group"_s, u"files_in_chat"_s,
                     u"open_in_docs"_s, u"download_as_pdf"_s, u"leave_group"_s}},
        // A viewer of someone else's shared conversation: only what reading allows.
        EntriesCase{"headerOneToOneNotOwner", headerMenuEntries(false, false, true),
                    {u"files_in_chat"_s, u"open_in_docs"_s, u"download_as_pdf"_s}},
        EntriesCase{"headerOneToOneOwner", headerMenuEntries(false, true, true),
                    {u"Share"_s, u"rename"_s, u"files_in_chat"_s, u"open_in_docs"_s, u"download_as_pdf"_s,
                     u"delete"_s}},
        EntriesCase{"headerWithoutDocs", headerMenuEntries(false, true, false),
                    {u"Share"_s, u"rename"_s, u"files_in_chat"_s, u"download_as_pdf"_s, u"delete"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// In each list checked, every entry is marked danger exactly when its action is Delete.
TEST(MenuEntriesStyle, OnlyDeleteIsDanger) {
    for (const auto& e : itemMenuEntries(false, true, true)) EXPECT_EQ(e.danger, e.action == Action::Delete);
    for (const auto& e : headerMenuEntries(true, true, true)) EXPECT_EQ(e.danger, e.action == Action::Delete);
}

struct PlacementCase {
    const char* name;
    QPoint button;
    QSize window;
    // The same flag means different things for each function: the row menu widens when "More" is
    // open, and the header menu is taller for a group.
    bool flag;   // "More" open for the row menu, group for the header menu
    QPoint expected;
};

class ItemMenuPlacement : public ::testing::TestWithParam<PlacementCase> {};
// Row menu widths read off the cases are 168 without More and 332 with it. x is button.x − width +
// 24, so 250 − 168 + 24 = 106, and y is button.y + 4. 40 gives −104, clamped to 8 on the left.
// 1020 with More gives 712, clamped to 1024 − 332 − 12 = 680. In a 320-wide window, −8 still
// becomes 8. A button at 636 still fits below at 640, while 700 is moved up to 630, and a 200-high
// window pins the top at 10.
TEST_P(ItemMenuPlacement, Clamped) {
    const auto& c = GetParam();
    EXPECT_EQ(itemMenuPosition(c.button, c.window, c.flag), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemMenuPlacement,
    ::testing::Values(
        PlacementCase{"roomy", {250, 100}, {1024, 900}, false, {250 - 168 + 24, 104}},
        PlacementCase{"roomyWithMore", {500, 100}, {1024, 900}, true, {500 - 332 + 24, 104}},
        PlacementCase{"nearBottom", {250, 700}, {1024, 900}, false, {106, 630}},
        PlacementCase{"justFitsBottom", {250, 636}, {1024, 900}, false, {106, 640}},
        PlacementCase{"tinyWindowTop", {250, 100}, {1024, 200}, false, {106, 10}},
        PlacementCase{"nearLeft", {40, 100}, {1024, 900}, false, {8, 104}},
        PlacementCase{"moreNearLeft", {250, 100}, {1024, 900}, true, {8, 104}},
        PlacementCase{"nearRight", {1020, 100}, {1024, 900}, true, {1024 - 332 - 12, 104}},
        PlacementCase{"narrowWindow", {300, 100}, {320, 900}, true, {8, 104}}),
    [](const auto& info) { return std::string(info.param.name); });

class HeaderMenuPlacement : public ::testing::TestWithParam<PlacementCase> {};
// The header menu is 190 wide, so x is button.x − 190 + 33: 900 gives 743, and 1000 gives 843,
// clamped to 1024 − 190 − 12 = 822. A button at y 20 puts the menu at 58. Near the bottom the menu
// is lifted to window height − height − 10, with a height of 320 for a group and 250 otherwise. In
// a 300-high window that would be −30, so it is held at 10.
TEST_P(HeaderMenuPlacement, Clamped) {
    const auto& c = GetParam();
    EXPECT_EQ(headerMenuPosition(c.button, c.window, c.flag), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderMenuPlacement,
    ::testing::Values(PlacementCase{"roomy", {900, 20}, {1024, 900}, false, {900 - 190 + 33, 58}},
                      PlacementCase{"rightEdge", {1000, 20}, {1024, 900}, false, {1024 - 190 - 12, 58}},
                      PlacementCase{"groupNearBottom", {500, 600}, {1024, 900}, true, {343, 900 - 320 - 10}},
                      PlacementCase{"oneToOneNearBottom", {500, 620}, {1024, 900}, false, {343, 900 - 250 - 10}},
                      PlacementCase{"shortWindow", {500, 20}, {1024, 300}, true, {343, 10}},
                      PlacementCase{"leftEdge", {20, 20}, {1024, 900}, false, {8, 58}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
