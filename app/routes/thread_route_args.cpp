/*
 * Reads the conversation page's arguments out of a route state. threadId comes from the path
 * parameter, and every other field keeps the state's optional query answer as it is. The group
 * flag is worked out from two query keys.
 */
#include "app/routes/thread_route_args.h"

#include "app/utils/app_links.h"

ThreadRouteArgs ThreadRouteArgs::fromState(const kit::RouteState& state) {
    ThreadRouteArgs args;
    args.threadId = state.pathParameter(QStringLiteral("threadId"));
    args.authorId = state.query(QStringLiteral("authorId"));
    args.targetChatId = state.query(QStringLiteral("targetChatId"));
    args.initialPrompt = state.query(QStringLiteral("initialPrompt"));
    args.intent = state.query(QStringLiteral("intent"));
    args.mediaUrl = state.query(QStringLiteral("mediaUrl"));
    args.projectId = state.query(QStringLiteral("projectId"));
    // The two draft keys are UTF-16 constants from app_links, turned into QString on each call.
    args.draftPrompt = state.query(QString::fromUtf16(kDraftPromptKey));
    args.draftMediaUrl = state.query(QString::fromUtf16(kDraftMediaUrlKey));
    // The comparison is exact: "TRUE" or "1" do not make a group.
    const QString exact = QStringLiteral("true");
    // Either key is enough: isGroup=false with invitegc=true still gives a group. An absent query
    // value compares unequal to "true".
    args.isGroup = state.query(QStringLiteral("isGroup")) == exact || state.query(QStringLiteral("invitegc")) == exact;
    return args;
}
